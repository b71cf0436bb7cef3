// The two status rows of the sysop's screen (who is on, how their time stands) or the sysop key help; the
// caller's minute counts are brought up to the clock on every call, whether anything is drawn or not.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/Clock.h"
#include "console/LocalScreen.h"
#include "errors/Endings.h"
#include "terminal/StatusLine.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalState.h"
#include "terminal/TimeAccount.h"

namespace {

constexpr uint8_t kBlackOnWhite = 0x70;
constexpr uint8_t kYellowOnRed = 0x4E;
constexpr uint8_t kBlinkBlackOnWhite = 0xF0;

void Put(int row, int column, std::string_view text, uint8_t attr = kBlackOnWhite) {
    LocalPutAt(row, column, text, attr);
}

// Minutes with 3 digits ending in column 73, or 4 digits from column 70 above 999.
void PutMinutes(int row, int minutes) {
    char buf[16];
    std::string_view text;
    if (minutes >= 0 && minutes <= 9999) {
        // The common case without printf (this runs on every shown text): right-aligned digits.
        const size_t size = minutes > 999 ? 4 : 3;
        std::memset(buf, ' ', size);
        size_t at = size;
        do {
            buf[--at] = char('0' + minutes % 10);
            minutes /= 10;
        } while (minutes > 0);
        text = std::string_view(buf, size);
    } else {
        text = std::string_view(buf, size_t(std::max(0, snprintf(buf, sizeof buf, minutes > 999 ? "%4d" : "%3d", minutes))));
    }
    Put(row, 74 - int(text.size()), text);
}

// The node number in two columns, yellow on red; returns the column behind it.
int PutNode() {
    std::string node = std::to_string(Caller().node);
    if (Caller().node < 10) node += " ";
    Put(24, 1, node, kYellowOnRed);
    return 1 + int(node.size());
}

// "Times On" is written as a count with a thousands comma; nine or less with its sign position and a
// trailing blank.
std::string TimesOnText(int n) {
    if (n <= 9) return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " ";
    std::string digits = std::to_string(n);
    if (n >= 1000) digits.insert(digits.size() - 3, ",");
    return digits;
}

bool PcboardKind() { return Caller().kind == kPcboardSys || Caller().kind == kUsersSys; }

// The times as they were last drawn, and the two rows as that draw left them: while neither has changed,
// drawing the times again would write the same cells (this runs on every shown text). Where the rows
// cannot be known without building the grid, the times are drawn again, which writes the same cells if
// they are there, and costs less than building the grid to find out.
struct DrawnTimes {
    bool valid = false;
    int used = 0, left = 0;
    std::string clock;
    Cell rows[2][80];
};
DrawnTimes drawnTimes;

bool TimesAsDrawn(const std::string& clock) {
    if (!drawnTimes.valid || drawnTimes.used != CallerTime().minutesUsed || drawnTimes.left != CallerTime().minutesLeft ||
        drawnTimes.clock != clock)
        return false;
    const Cell(*rows)[80] = LocalStatusRowsIfKnown();
    return rows && std::memcmp(drawnTimes.rows, rows, sizeof drawnTimes.rows) == 0;
}

void RememberTimes(const std::string& clock) {
    const Cell(*rows)[80] = LocalStatusRowsIfKnown();
    drawnTimes.valid = rows != nullptr;
    if (!rows) return;
    drawnTimes.used = CallerTime().minutesUsed;
    drawnTimes.left = CallerTime().minutesLeft;
    drawnTimes.clock = clock;
    std::memcpy(drawnTimes.rows, rows, sizeof drawnTimes.rows);
}

// Every fact the whole rows show, as they stand now.
auto WholeFacts(const std::string& title, const std::string& clock) {
    const DropFileRecord& c = Caller();
    const TimeAccount& time = CallerTime();
    return std::tie(c.node, c.connectSpeed, c.localOnly, c.errorCorrected, c.fullName, title, time.minutesUsed, c.kind,
                    c.sysopFlag, c.logonTime, c.ansiOn, c.lastCallDate, c.userRecord, c.securityLevel, c.timesOn,
                    c.uploads, c.downloads, time.minutesLeft, clock);
}
template <typename... Facts>
std::tuple<std::decay_t<Facts>...> Kept(const std::tuple<Facts&...>& facts) {
    return facts;
}

// The whole rows drawn on every page's clear: the same facts drawn on the same rows leave the same rows,
// so the rows the last draw left are put again while the facts and the rows it was drawn on are the same.
struct DrawnWhole {
    bool valid = false;
    decltype(Kept(WholeFacts(std::string(), std::string()))) facts;
    Cell before[2][80], after[2][80];
};
DrawnWhole drawnWhole;

void RestoreWindow() {
    LocalSetWindow(1, 23);
    LocalSetCursor(terminal.cursorRow, terminal.cursorColumn);
    LocalSetColor(7);
    LocalRefresh();
}

}  // namespace

void StatusLine(int mode) {
    TrapGuard([&] {
        CountMinutes(CallerTime(), Caller());

        if (!SysopSees()) return;
        const std::string clock = ClockHoursMinutes();
        // Nothing to draw: the window and cursor as a draw would leave them.
        if (mode == kStatusTimes && !terminal.statusHelpShown && TimesAsDrawn(clock)) return RestoreWindow();
        LocalSetWindow(1, 25);
        if (terminal.statusHelpShown) {
            terminal.statusHelpShown = false;
            Put(24, 1, BlankRow());
            Put(25, 1, BlankRow());
            mode = kStatusWhole;
        }
        if (mode == kStatusTimes) {
            PutMinutes(24, CallerTime().minutesUsed);
            PutMinutes(25, CallerTime().minutesLeft);
            Put(25, 75, clock);
            RememberTimes(clock);
            RestoreWindow();
            return;
        }

        const std::string title = ProgramTitle();
        const Cell(*rows)[80] = LocalStatusRowsIfKnown();
        if (rows && drawnWhole.valid && drawnWhole.facts == WholeFacts(title, clock) &&
            std::memcmp(drawnWhole.before, rows, sizeof drawnWhole.before) == 0) {
            LocalPutRow(24, drawnWhole.after[0]);
            LocalPutRow(25, drawnWhole.after[1]);
            RememberTimes(clock);
            return RestoreWindow();
        }
        drawnWhole.valid = rows != nullptr;
        if (rows) std::memcpy(drawnWhole.before, rows, sizeof drawnWhole.before);

        int column = PutNode();
        std::string who = "(" + Caller().connectSpeed +
                          (!Caller().localOnly && Caller().errorCorrected ? "E" : "") + ") " +
                          Caller().fullName;
        Put(24, column, who);
        column += int(who.size());
        int titleColumn = (79 - int(title.size())) / 2;
        if (column > titleColumn) titleColumn = column + 2;
        Put(24, titleColumn, title);
        PutMinutes(24, CallerTime().minutesUsed);
        if (PcboardKind()) Put(24, 74, Caller().sysopFlag.empty() ? " " : Caller().sysopFlag.substr(0, 1), kBlinkBlackOnWhite);
        Put(24, 75, Caller().logonTime);

        Put(25, 1, Caller().ansiOn ? "G" : "A");
        Put(25, 3, "(" + Caller().lastCallDate + ")  ");
        Put(25, 15, "Sec(" + std::to_string(Caller().userRecord) + ")=" + std::to_string(Caller().securityLevel));
        std::string counts = "Times On=" + TimesOnText(Caller().timesOn) + "  Up:Dn=" + std::to_string(Caller().uploads) +
                             ":" + std::to_string(Caller().downloads);
        Put(25, 27, counts);
        Put(25, 60, "HOME=Help");
        PutMinutes(25, CallerTime().minutesLeft);
        Put(25, 75, clock);
        RememberTimes(clock);
        if (const Cell(*after)[80] = LocalStatusRowsIfKnown(); drawnWhole.valid && after) {
            drawnWhole.facts = WholeFacts(title, clock);
            std::memcpy(drawnWhole.after, after, sizeof drawnWhole.after);
        } else {
            drawnWhole.valid = false;
        }
        RestoreWindow();
    });
}

void ToggleStatusHelp() {
    TrapGuard([] {
        if (!terminal.statusHelpShown) {
            terminal.statusHelpShown = true;
            if (!SysopSees()) return;
            LocalSetWindow(1, 25);
            Put(24, 1, BlankRow());
            Put(25, 1, BlankRow());
            int column = PutNode();
            std::string help =
                PcboardKind()
                    ? std::string("ALT-N = NEXT   ALT-X = DOS    ") + char(24) + " = Time+   " + char(25) + " = Time-   " +
                          char(26) + " = Level+   " + char(27) + " = Level-"
                    : std::string(" ") + char(24) + " = Add Time     " + char(25) + " = Subtract Time     " + char(26) +
                          " = Add Level     " + char(27) + " = Subtract Level ";
            Put(24, column, help);
            Put(25, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
            Put(25, 12, Caller().printerOn ? "Y" : "N");
            Put(25, 24, Caller().pageBell ? "Y" : "N");
            Put(25, 47, Caller().callerAlarm ? "Y" : "N");
            if (terminal.cursorRow > 23) terminal.cursorRow = 23;
            RestoreWindow();
        } else {
            terminal.statusHelpShown = false;
            if (!SysopSees()) return;
            LocalSetWindow(1, 25);
            Put(24, 1, BlankRow());
            Put(25, 1, BlankRow());
            RestoreWindow();
            StatusLine(kStatusWhole);
        }
    });
}
