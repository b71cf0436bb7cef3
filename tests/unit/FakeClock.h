// A clock the tests set and move by hand; waits and polls advance it instead of sleeping.
#pragma once

#include "base/Clock.h"

struct FakeClock : Clock {
    ClockTime now{1992, 12, 21, 10, 44, 5};
    int64_t ms = 0;

    ClockTime Now() override { return now; }
    int64_t MonotonicMs() override { return ms; }
    int Poll(pollfd* fds, int count, int timeoutMs) override {
        int ready = poll(fds, nfds_t(count), 0);
        if (ready == 0 && timeoutMs > 0) Advance(timeoutMs);
        return ready;
    }
    // Move the clock on, carrying seconds into minutes, hours and the next day.
    void Advance(int64_t milliseconds) {
        ms += milliseconds;
        subMs += milliseconds;
        while (subMs >= 1000) {
            subMs -= 1000;
            if (++now.second == 60) {
                now.second = 0;
                if (++now.minute == 60) {
                    now.minute = 0;
                    if (++now.hour == 24) {
                        now.hour = 0;
                        ++now.day;
                    }
                }
            }
        }
    }
    void Set(int hour, int minute, int second) { now.hour = hour, now.minute = minute, now.second = second; }

  private:
    int64_t subMs = 0;
};

// Installs a fake clock for the life of the object.
struct FakeClockScope {
    FakeClock clock;
    FakeClockScope() { SetClock(&clock); }
    ~FakeClockScope() { SetClock(nullptr); }
};
