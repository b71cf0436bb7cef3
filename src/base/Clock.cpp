// The system clock (local time of day, monotonic waits) behind the one clock interface.
#include "base/Clock.h"

#include "base/Monotonic.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

DeferredWork deferred{};

struct SystemClock : Clock {
    // The local time of one second is worked out once: the output operations ask for it on every text.
    ClockTime Now() override {
        time_t t = time(nullptr);
        if (t != shownAt) {
            struct tm tm {};
            localtime_r(&t, &tm);
            shown = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
            shownAt = t;
        }
        return shown;
    }
    time_t shownAt = -1;
    ClockTime shown{};
    int64_t MonotonicMs() override { return MonotonicNs() / 1000000; }
    // Before the door sleeps, the sysop's screen gets the draw it may have put off: once the frame is
    // over, and only when nothing has come by then (a caller answering each page at once is shown the
    // pages as fast as they go, and the sysop the page that stands once a frame).
    int Poll(pollfd* fds, int count, int timeoutMs) override {
        int dueMs = deferred.dueMs ? deferred.dueMs() : -1;
        if (dueMs < 0 || timeoutMs == 0) return poll(fds, nfds_t(count), timeoutMs);
        int first = timeoutMs < 0 ? dueMs : std::min(dueMs, timeoutMs);
        int ready = poll(fds, nfds_t(count), first);
        if (ready != 0) return ready;
        if (timeoutMs > 0) timeoutMs -= first;
        deferred.run();
        if (timeoutMs == 0) return 0;
        return poll(fds, nfds_t(count), timeoutMs);
    }
};

SystemClock systemClock;
Clock* current = &systemClock;

}  // namespace

Clock& TheClock() { return *current; }
void SetClock(Clock* clock) { current = clock ? clock : &systemClock; }
void SetDeferredWork(const DeferredWork& work) { deferred = work; }

std::string ClockDate() {
    ClockTime t = TheClock().Now();
    char buf[16];
    snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
    return buf;
}

std::string ClockTimeText() {
    ClockTime t = TheClock().Now();
    char buf[16];
    auto inRange = [](int v) { return v >= 0 && v <= 99; };
    if (!inRange(t.hour) || !inRange(t.minute) || !inRange(t.second)) {
        snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        return buf;
    }
    // Without printf: the status line asks for it on every shown text.
    const int parts[3] = {t.hour, t.minute, t.second};
    std::string text = "00:00:00";
    for (int i = 0; i < 3; ++i) {
        text[size_t(i * 3)] = char('0' + parts[i] / 10);
        text[size_t(i * 3 + 1)] = char('0' + parts[i] % 10);
    }
    return text;
}

std::string ClockHoursMinutes() { return ClockTimeText().substr(0, 5); }

int32_t TimeOfDaySeconds() {
    ClockTime t = TheClock().Now();
    return t.hour * 3600 + t.minute * 60 + t.second;
}

int16_t MinuteOfDay() {
    ClockTime t = TheClock().Now();
    return int16_t(t.hour * 60 + t.minute);
}

int MsToNextSecond() {
    // The wall clock's sub-second part decides when the next second of the time of day begins.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    int ms = 1000 - int(ts.tv_nsec / 1000000);
    return ms < 1 ? 1 : ms;
}
