// How long the input loop may sleep: until the next moment something in the loop can change. That is
// the call's time-out, the inactivity limit, or the caller's time running out; and with a sysop screen
// or a console attached, the next moment the status rows would show something new: the clock's next
// minute (the minutes used and left are counted by the minute, so they change with it), or while the
// key help is up, the loop's next status draw, which puts the caller rows back. The line re-check is no
// moment to wake for: the wait watches the line itself and wakes when it hangs up (a modem line whose
// carrier drops is hung up by its driver), and the re-check, which closes nothing, is made by the turns
// that fall in its windows. A put-off draw of the sysop's screen is the clock's poll's own to wake for.
#include <algorithm>

#include "base/Clock.h"
#include "console/ConsoleSocket.h"
#include "console/LocalTerminal.h"
#include "terminal/InputWait.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalState.h"
#include "terminal/TimeAccount.h"

namespace {

// A wait is ended a little after the second it waits for has begun, so that it is not cut short by
// rounding and followed by a second wake-up.
constexpr int kMarginMs = 5;
// Even with nothing due, the door looks at itself once an hour.
constexpr int32_t kLongestWaitSeconds = 3600;

// Seconds from now to the second in which the status rows next change.
int32_t StatusDueSeconds(int32_t now) {
    int32_t due = 60 - now % 60;
    if (terminal.statusHelpShown) due = std::min({due, kStatusTimesStep - now % kStatusTimesStep,
                                     kStatusWholeStep - now % kStatusWholeStep});
    return due;
}

}  // namespace

int InputWaitMs(int32_t callStart, int32_t timeoutSeconds) {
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
    if (LocalTerminalActive() || ConsoleAttached()) due = std::min(due, StatusDueSeconds(now));
    if (due < 1) due = 1;
    return (due - 1) * 1000 + MsToNextSecond() + kMarginMs;
}

bool ClockStepCrossed(int32_t previous, int32_t now, int32_t step) {
    int32_t passed = SecondsSince(now, previous);
    return passed > 0 && (previous % step) + passed >= step;
}
