// The watch that keeps the door from holding a line: the inactivity limit, the end of the caller's time,
// and the periodic re-check of the line.
#include <cstdio>

#include "base/Clock.h"
#include "console/LocalScreen.h"
#include "console/SysopWait.h"
#include "errors/Endings.h"
#include "serial/SerialPort.h"
#include "session/DoorSession.h"
#include "session/EndSession.h"
#include "session/StartSession.h"
#include "terminal/InputWait.h"
#include "terminal/ShowText.h"
#include "terminal/StatusLine.h"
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
        OpenCallerLine();
    if (SerialPort::CarrierLost()) throw CarrierLostEvent{};
    SerialPort::ArmCarrierEvent(true);
    session.dropFile.localOnly = false;
}

}  // namespace

int32_t InactivityLimitSeconds() { return session.inactivityLimit < 60 ? 300 : session.inactivityLimit; }

void WatchTimeWhileOutputWaits() {
    const int32_t idle = SecondsSince(TimeOfDaySeconds(), session.lastActivity);
    CountMinutes();
    if (idle <= InactivityLimitSeconds() && session.dropFile.minutesLeft >= 2) return;
    // From here the caller gets what the line takes at once; the session's end must not wait either.
    SerialPort::DropHeldOutput();
    int32_t lastActivity = session.lastActivity;
    WatchTime(lastActivity);
}

void WatchTime(int32_t& lastActivity) {
    CoreGuard([&] {
        int32_t now = TimeOfDaySeconds();
        if (lastActivity < 1) lastActivity = now;
        const int32_t idle = SecondsSince(now, lastActivity);
        if (session.inactivityLimit < 60) session.inactivityLimit = 300;
        if (idle > session.inactivityLimit) {
            NewLines(1);
            ShowText("Keyboard timeout after" + MinutesText(session.inactivityLimit) + " minutes . . .",
                     {.foreground = Colour::kLightRed, .bell = true, .lineEnd = true, .center = true});
            WaitSeconds(2);
            EndSession(Farewell::kShown);
        }
        if (session.dropFile.minutesLeft < 2) {
            NewLines(1);
            ShowText("Sorry, but your time has expired!",
                     {.foreground = Colour::kLightRed, .bell = true, .lineEnd = true, .center = true});
            EndSession(Farewell::kShown);
        }
        LocalSetCursor(session.cursorRow, session.cursorColumn);
        if (InRecheckWindow(idle) && (!session.dropFile.localOnly || session.dropFile.connectSpeed != "LOCAL")) RecheckLine();
    });
}
