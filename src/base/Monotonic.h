// The machine's monotonic clock in nanoseconds: for short windows measured in real time (a fresh look at
// the line, a frame of the sysop's screen, a lock's wait). The session's clock, which tests move by hand,
// is TheClock().
#pragma once

#include <cstdint>

int64_t MonotonicNs();
