// The sysop's two status rows and the sysop key help (StatusLine.cpp).
#pragma once

// Status line: the whole of it, or only its times (minutes used and left, the clock).
enum StatusLineMode : int {
    kStatusWhole = 1,
    kStatusTimes = 2,
};
// Each call first brings the caller's minute counts up to the clock (CountMinutes), also while the local
// display is off and nothing is drawn.
void StatusLine(int mode);
void ToggleStatusHelp();
