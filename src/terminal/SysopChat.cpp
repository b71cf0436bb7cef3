// The sysop chat (F10): line by line between the local keyboard and the caller until the sysop's Esc, its
// minutes given back to the caller. The sysop's screen shows the chat whatever the display flag.
#include "base/Clock.h"
#include "console/LocalScreen.h"
#include "errors/Endings.h"
#include "terminal/ReadInput.h"
#include "terminal/ShowText.h"
#include "terminal/StatusLine.h"
#include "terminal/SysopChat.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalState.h"
#include "terminal/TimeAccount.h"
#include "terminal/WatchTime.h"

namespace {

// The chat's first and last lines, where the cursor stands.
void ShowNotice(const std::string& text) {
    ShowText(text, {.foreground = Colour::kWhite, .row = terminal.cursorRow, .column = terminal.cursorColumn,
                    .lineEnd = true});
}

}  // namespace

void SysopChat() {
    CoreGuard([] {
        TimeAccount& time = CallerTime();
        time.lastActivity = TimeOfDaySeconds();
        terminal.chatActive = true;
        terminal.chatShown = true;
        ClearScreen(Colour::kBlack);
        ShowNotice("Sysop CHAT active at " + ClockHoursMinutes());
        int startMinute = MinuteOfDay();
        terminal.cursorRow = 3;
        terminal.cursorColumn = 1;
        LocalSetCursor(3, 1);
        std::string line;
        do {
            line = ReadInput({.foreground = Colour::kLightGreen});
            LocalSetCursor(terminal.cursorRow, terminal.cursorColumn);
        } while (line != "\x1b");
        time.lastActivity = TimeOfDaySeconds();
        int32_t lastActivity = time.lastActivity;
        WatchTime(lastActivity);
        NewLines(2);
        ShowNotice("Sysop CHAT ended at " + ClockHoursMinutes());
        int length = MinuteOfDay() - startMinute;
        if (length < 0) length += 1440;
        time.timeAdjust = int16_t(time.timeAdjust - length);
        StatusLine(kStatusTimes);
        terminal.chatActive = false;
        if (!SysopSees()) {
            LocalSetColor(7);
            LocalSetWindow(1, 25);
            LocalClearScreen();
            LocalRefresh();
        }
    });
}
