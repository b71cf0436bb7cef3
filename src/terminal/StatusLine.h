// The sysop's two status rows and the sysop key help (StatusLine.cpp).
#pragma once

// Status line: the whole of it, or only its times (minutes used and left, the clock).
enum StatusLineMode : int {
    kStatusWhole = 1,
    kStatusTimes = 2,
};
void StatusLine(int mode);
// The session's minute counts (current, in the door, used, left) brought up to the clock, as each
// status line does.
void CountMinutes();
void ToggleStatusHelp();
