// Inactivity, the caller's time running out, the line re-check (WatchTime.cpp).
#pragma once

#include <cstdint>

void WatchTime(int32_t& lastActivity);
// For the line while output waits for the caller (XOFF, or a caller who reads nothing): when the time
// limit or the inactivity limit has run out meanwhile, what is held is dropped and the session ends as
// WatchTime ends it.
void WatchTimeWhileOutputWaits();
