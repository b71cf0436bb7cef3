// The sysop chat (F10): line by line between the local keyboard and the caller until the sysop's Esc, its
// minutes given back to the caller; and the sysop's shell (F5) while the caller waits.
#include "base/Clock.h"
#include "console/LocalScreen.h"
#include "dos/RunCommand.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"
#include "terminal/Chat.h"
#include "terminal/Terminal.h"


void SysopChat() {
    CoreGuard([] {
        session.lastActivity = TimeOfDaySeconds();
        bool displayBefore = session.dropFile.localDisplay;
        session.dropFile.localDisplay = true;
        ClearScreen(0);
        ShowText("Sysop CHAT active at " + ClockHoursMinutes(),
                 {.foreground = 15, .row = session.cursorRow, .column = session.cursorColumn, .lineEnd = 1});
        int startMinute = MinuteOfDay();
        session.chatActive = 1;
        session.cursorRow = 3;
        session.cursorColumn = 1;
        LocalSetCursor(3, 1);
        while (session.inputText != "\x1b") {
            ReadInput(0, 0, 10, 0);
            LocalSetCursor(session.cursorRow, session.cursorColumn);
        }
        session.inputText.clear();
        session.lastActivity = TimeOfDaySeconds();
        int32_t lastActivity = session.lastActivity;
        WatchTime(lastActivity);
        NewLines(2);
        ShowText("Sysop CHAT ended at " + ClockHoursMinutes(),
                 {.foreground = 15, .row = session.cursorRow, .column = session.cursorColumn, .lineEnd = 1});
        int length = MinuteOfDay() - startMinute;
        if (length < 0) length += 1440;
        session.dropFile.timeAdjust = int16_t(session.dropFile.timeAdjust - length);
        StatusLine(kStatusTimes);
        session.chatActive = 0;
        session.dropFile.localDisplay = displayBefore;
        if (!SysopSees()) {
            LocalSetColor(7);
            LocalSetWindow(1, 25);
            LocalClearScreen();
            LocalRefresh();
        }
    });
}

void DosShell() {
    CoreGuard([] {
        NewLines(1);
        ShowText("Sysop has exited to DOS ...", {.foreground = 12, .lineEnd = 1});
        NewLines(1);
        LocalSetWindow(1, 25);
        LocalClearScreen();
        LocalRefresh();
        RunCommand("");
        LocalClearScreen();
        session.lastActivity = TimeOfDaySeconds();
        ClearScreen(0);
        NewLines(2);
        ShowText("I'm back. Thanks for waiting!", {.foreground = 11, .lineEnd = 1, .center = 1});
        NewLines(1);
        ShowText("Press ENTER to continue", {.foreground = 11, .lineEnd = 1, .center = 1});
    });
}
