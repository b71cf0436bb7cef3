// The sysop chat (F10): line by line between the local keyboard and the caller until the sysop's Esc, its
// minutes given back to the caller; and the sysop's shell (F5) while the caller waits.
#include "base/Clock.h"
#include "console/LocalScreen.h"
#include "dos/RunCommand.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"
#include "terminal/Chat.h"
#include "terminal/Terminal.h"


// Forces the local display on, loops on ReadInput until the sysop's Esc, then takes the chat's
// length off timeAdjust and puts the display setting back.
void SysopChat() {
    CoreGuard([] {
        session.lastActivity = TimeOfDaySeconds();
        // Kept so that a session running with the local display off returns to that state after
        // the chat.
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
        // The ending is a line that is exactly one Esc; an Esc within longer text does not match.
        while (session.inputText != "\x1b") {
            ReadInput(0, 0, 10, 0);
            LocalSetCursor(session.cursorRow, session.cursorColumn);
        }
        // Otherwise the Esc that ended the loop would stay behind as the typed line.
        session.inputText.clear();
        session.lastActivity = TimeOfDaySeconds();
        int32_t lastActivity = session.lastActivity;
        WatchTime(lastActivity);
        NewLines(2);
        ShowText("Sysop CHAT ended at " + ClockHoursMinutes(),
                 {.foreground = Colour::kWhite, .row = session.cursorRow, .column = session.cursorColumn,
                  .lineEnd = true});
        int length = MinuteOfDay() - startMinute;
        // A chat across midnight gives a negative difference: from minute 1430 to minute 5 is
        // -1425, and adding 1440 makes it 15.
        if (length < 0) length += 1440;
        session.dropFile.timeAdjust = int16_t(session.dropFile.timeAdjust - length);
        StatusLine(kStatusTimes);
        session.chatActive = 0;
        session.dropFile.localDisplay = displayBefore;
        // Tested only after localDisplay is restored, so the chat is wiped from a screen that goes
        // back to being unused.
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
        ShowText("Sysop has exited to DOS ...", {.foreground = Colour::kLightRed, .lineEnd = true});
        NewLines(1);
        // The window is set before the clear, so that the clear works on rows 1 to 25.
        LocalSetWindow(1, 25);
        LocalClearScreen();
        LocalRefresh();
        RunCommand("");
        LocalClearScreen();
        // Restarted after the command returns, so the time spent in the shell does not count as
        // the caller's inactivity.
        session.lastActivity = TimeOfDaySeconds();
        ClearScreen(Colour::kBlack);
        NewLines(2);
        ShowText("I'm back. Thanks for waiting!", {.foreground = Colour::kLightCyan, .lineEnd = true, .center = true});
        NewLines(1);
        ShowText("Press ENTER to continue", {.foreground = Colour::kLightCyan, .lineEnd = true, .center = true});
    });
}
