// The one clock: the local date and time of day, and the waits. Tests put a fake in its place.
#pragma once

#include <cstdint>
#include <poll.h>
#include <string>

struct ClockTime {
    int year, month, day, hour, minute, second;
};

struct Clock {
    virtual ~Clock() = default;
    virtual ClockTime Now() = 0;
    // Milliseconds on a clock that never jumps (for waits and time-outs shorter than a second).
    virtual int64_t MonotonicMs() = 0;
    // poll(2) on the given descriptors; a fake clock advances itself by the time-out instead of waiting.
    virtual int Poll(pollfd* fds, int count, int timeoutMs) = 0;
};

Clock& TheClock();
void SetClock(Clock* clock);  // nullptr puts the system clock back

// Work a layer above has put off until the process would sleep (the sysop's screen drawn once a frame):
// dueMs says in how many milliseconds it falls due (-1: none waits), run does it. The system clock's
// Poll runs it when nothing has come by then.
struct DeferredWork {
    int (*dueMs)() = nullptr;
    void (*run)() = nullptr;
};
void SetDeferredWork(const DeferredWork& work);

std::string ClockDate();      // "MM-DD-YYYY"
std::string ClockTimeText();  // "HH:MM:SS", 24 hours
std::string ClockHoursMinutes();  // "HH:MM"
int32_t TimeOfDaySeconds();   // hours x 3600 + minutes x 60 + seconds
int16_t MinuteOfDay();        // hours x 60 + minutes
// Milliseconds until the next second of the time of day begins (1 to 1000).
int MsToNextSecond();
