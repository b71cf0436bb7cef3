// How long the input loop may sleep. With a sysop screen the status clock is due every second; with
// none, nothing in the loop can change before the next moment something is due: the call's time-out,
// the inactivity limit, or the caller's time running out. The line re-check is no moment to wake for:
// the wait watches the line itself and wakes when it hangs up (a modem line whose carrier drops is hung
// up by its driver), and the re-check, which closes nothing, is made by the turns that fall in its
// windows.
#include <algorithm>

#include "base/Clock.h"
#include "console/ConsoleSocket.h"
#include "console/LocalTerminal.h"
#include "terminal/InputWait.h"
#include "terminal/TerminalSession.h"
#include "terminal/TimeAccount.h"

namespace {

// A wait is ended a little after the second it waits for has begun, so that it is not cut short by
// rounding and followed by a second wake-up.
constexpr int kMarginMs = 5;
// Even with nothing due, the door looks at itself once an hour.
constexpr int32_t kLongestWaitSeconds = 3600;

}  // namespace

int InputWaitMs(int32_t callStart, int32_t timeoutSeconds) {
    if (LocalTerminalActive() || ConsoleAttached()) return MsToNextSecond();
    const int32_t now = TimeOfDaySeconds();
    // Seconds from now to the second in which the next turn must run.
    int32_t due = kLongestWaitSeconds;
    if (timeoutSeconds != 0) due = std::min(due, timeoutSeconds + 1 - SecondsSince(now, callStart));
    const TimeAccount& time = CallerTime();
    const int32_t idle = SecondsSince(now, time.lastActivity);
    due = std::min(due, InactivityLimitSeconds(time) + 1 - idle);
    // The time left falls by at most a minute each minute: below 2 no sooner than at the start of the
    // minute (minutesLeft - 1) minutes on.
    if (time.minutesLeft >= 2) due = std::min(due, (time.minutesLeft - 1) * 60 - now % 60);
    if (due <= 1) return MsToNextSecond();
    return (due - 1) * 1000 + MsToNextSecond() + kMarginMs;
}

bool ClockStepCrossed(int32_t previous, int32_t now, int32_t step) {
    int32_t passed = SecondsSince(now, previous);
    return passed > 0 && (previous % step) + passed >= step;
}
