// The framework's timed pause: what was written stays on both screens for a while, and the sysop may cut
// it short with a key.
#pragma once

// count x 18 ticks of 1/18.2 s, slept on TheClock(); with keyEnds a local key ends the wait early and
// is consumed. The caller's line is flushed and the local screen refreshed first, so that the caller and
// the sysop see what the wait is for.
void WaitSeconds(int count, bool keyEnds = false);
