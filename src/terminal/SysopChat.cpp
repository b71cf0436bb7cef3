// The sysop chat (F10): line by line between the local keyboard and the caller until the sysop's Esc, its
// minutes given back to the caller.
#include "base/Clock.h"
#include "console/LocalScreen.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"
#include "terminal/ReadInput.h"
#include "terminal/ShowText.h"
#include "terminal/StatusLine.h"
#include "terminal/SysopChat.h"
#include "terminal/WatchTime.h"


void SysopChat() {
    CoreGuard([] {
        session.lastActivity = TimeOfDaySeconds();
        bool displayBefore = session.dropFile.localDisplay;
        session.dropFile.localDisplay = true;
        ClearScreen(Colour::kBlack);
        ShowText("Sysop CHAT active at " + ClockHoursMinutes(),
                 {.foreground = Colour::kWhite, .row = session.cursorRow, .column = session.cursorColumn,
                  .lineEnd = true});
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
                 {.foreground = Colour::kWhite, .row = session.cursorRow, .column = session.cursorColumn,
                  .lineEnd = true});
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
