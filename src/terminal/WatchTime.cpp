// The watch that keeps the door from holding a line: the inactivity limit, the end of the caller's time,
// and the periodic re-check of the line.
#include <cstdio>

#include "base/Clock.h"
#include "console/LocalScreen.h"
#include "console/SysopWait.h"
#include "errors/Endings.h"
#include "serial/SerialPort.h"
#include "terminal/InputWait.h"
#include "terminal/ShowText.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalState.h"
#include "terminal/TimeAccount.h"
#include "terminal/WatchTime.h"

namespace {

// The limit in minutes: " 5.0" for 300 seconds, " 5.50" for 330.
std::string MinutesText(int limit) {
    int rest = limit % 60;
    std::string text = " " + std::to_string(limit / 60) + ".";
    if (rest == 0) return text + "0";
    char buf[8];
    snprintf(buf, sizeof buf, "%02d", rest * 100 / 60);
    return text + buf;
}

bool InRecheckWindow(int32_t idle) { return (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115); }

// The line re-check: the line is looked at where it stands, closing nothing and waiting for nothing, so
// that a key typed meanwhile is neither lost nor kept waiting (a device's modes are set again if
// something changed them). A run that counted as local has its line opened now, and is remote from here.
void RecheckLine() {
    if (SerialPort::IsOpen())
        SerialPort::Recheck();
    else
        OpenTheCallerLine();
    if (SerialPort::CarrierLost()) throw CarrierLostEvent{};
    SerialPort::ArmCarrierEvent(true);
    Caller().localOnly = false;
}

}  // namespace

void WatchTimeWhileOutputWaits() {
    TimeAccount& time = CallerTime();
    const int32_t idle = SecondsSince(TimeOfDaySeconds(), time.lastActivity);
    CountMinutes(time, Caller());
    if (idle <= InactivityLimitSeconds(time) && time.minutesLeft >= 2) return;
    // From here the caller gets what the line takes at once; the session's end must not wait either.
    SerialPort::DropHeldOutput();
    int32_t lastActivity = time.lastActivity;
    WatchTime(lastActivity);
}

void WatchTime(int32_t& lastActivity) {
    CoreGuard([&] {
        int32_t now = TimeOfDaySeconds();
        if (lastActivity < 1) lastActivity = now;
        const int32_t idle = SecondsSince(now, lastActivity);
        TimeAccount& time = CallerTime();
        if (time.inactivityLimit < 60) time.inactivityLimit = 300;
        if (idle > time.inactivityLimit) {
            NewLines(1);
            ShowText("Keyboard timeout after" + MinutesText(time.inactivityLimit) + " minutes . . .",
                     {.foreground = Colour::kLightRed, .bell = true, .lineEnd = true, .center = true});
            WaitSeconds(2);
            EndTheSession(Farewell::kShown, SessionEnd::kInactive);
        }
        if (time.minutesLeft < 2) {
            NewLines(1);
            ShowText("Sorry, but your time has expired!",
                     {.foreground = Colour::kLightRed, .bell = true, .lineEnd = true, .center = true});
            EndTheSession(Farewell::kShown, SessionEnd::kTimeUp);
        }
        LocalSetCursor(terminal.cursorRow, terminal.cursorColumn);
        if (InRecheckWindow(idle) && (!Caller().localOnly || Caller().connectSpeed != "LOCAL")) RecheckLine();
    });
}
