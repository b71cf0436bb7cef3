// The local renderer: the local screen's grid drawn on the sysop's terminal with ncursesw, cell by cell
// where it changed, and a change of most of the screen at most once a frame.
#include "console/LocalRenderer.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "base/Cp437.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminalParts.h"
#include "base/Monotonic.h"

namespace {

struct Renderer {
    bool brightColours = false;  // the terminal has 16 colours: bright foregrounds get their own pairs
    bool colours = false;
    int cursorShown = -1;        // what curs_set was last told
    bool redrawAll = true;
    bool drawPending = false;    // the grid changed since the last draw, which was put off
    int64_t lastLargeDrawMs = -1;
    Cell shown[25][80]{};        // what the terminal shows now
    int cursorRow = -1, cursorColumn = -1;  // and where its cursor stands
};

Renderer renderer;

constexpr int64_t kFrameMs = 20;
constexpr int kLargeDrawRows = 8;

int64_t MonotonicNowMs() { return MonotonicNs() / 1000000; }

// PC colour numbers (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair 0 cannot be redefined on every terminal, so it is made white on black (the commonest cell) and
// the other 63 combinations take pairs 1..63; bright foregrounds use 64..127 when the terminal has them.
short PairOf(int fg, int bg, bool bright) {
    if (bright) return short(64 + bg * 8 + fg);
    return short(bg * 8 + (fg ^ 7));
}

void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLOR_PAIRS < 64) return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    renderer.colours = true;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
            if (PairOf(fg, bg, false) != 0) init_pair(PairOf(fg, bg, false), kPcToCurses[fg], kPcToCurses[bg]);
    renderer.brightColours = COLORS >= 16 && COLOR_PAIRS >= 128;
    if (renderer.brightColours)
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg)
                init_pair(PairOf(fg, bg, true), short(kPcToCurses[fg] + 8), kPcToCurses[bg]);
}

void DrawCell(int row, int column, Cell cell) {
    int fg = cell.attr & 7, bg = (cell.attr >> 4) & 7;
    bool bright = (cell.attr & 8) != 0;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (renderer.colours) {
        pair = PairOf(fg, bg, bright && renderer.brightColours);
        if (bright && !renderer.brightColours) attrs |= A_BOLD;
    } else {
        if (bright) attrs |= A_BOLD;
        if (bg != 0 && fg == 0) attrs |= A_REVERSE;  // black on a colour: the status line stays readable
    }
    if (cell.attr & 0x80) attrs |= A_BLINK;
    wchar_t text[2] = {wchar_t(Cp437ToUnicode(cell.ch)), 0};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cc);
}

// A terminal smaller than the PC screen would cut off the status rows without a word: its last row
// says so instead, and the screen shows what fits above it.
bool TerminalTooSmall() { return LINES < 25 || COLS < 80; }

void DrawSizeNotice() {
    std::string text = " The sysop's screen needs 80 x 25; this terminal is " + std::to_string(COLS) + " x " +
                       std::to_string(LINES) + ". Enlarge it. ";
    text.resize(size_t(COLS), ' ');
    wattrset(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, LINES - 1, 0, text.c_str(), COLS);
    wattrset(stdscr, A_NORMAL);
}

void DrawNow() {
    renderer.drawPending = false;
    if (!LocalTerminalReadable()) return;
    // A resize draws everything again (RedrawAfterResize), so the rows left out here come back then.
    const bool small = TerminalTooSmall();
    for (int r = 0; r < 25; ++r) {
        if (small && r >= LINES - 1) break;
        const Cell* row = localScreen.cells[r];
        if (!renderer.redrawAll && std::memcmp(row, renderer.shown[r], sizeof renderer.shown[r]) == 0) continue;
        for (int c = 0; c < 80; ++c) {
            Cell cell = row[c];
            Cell& old = renderer.shown[r][c];
            if (renderer.redrawAll || old.ch != cell.ch || old.attr != cell.attr) DrawCell(r, c, cell);
            old = cell;
        }
    }
    renderer.redrawAll = false;
    if (small) DrawSizeNotice();
    int visible = localScreen.cursorVisible ? 1 : 0;
    if (visible != renderer.cursorShown) {
        curs_set(visible);
        renderer.cursorShown = visible;
    }
    wmove(stdscr, localScreen.row - 1, localScreen.column - 1);
    renderer.cursorRow = localScreen.row;
    renderer.cursorColumn = localScreen.column;
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace

void RendererStart() {
    SetUpColours();
    renderer.cursorShown = -1;
    renderer.cursorRow = renderer.cursorColumn = -1;
    renderer.redrawAll = true;
}

void RedrawAfterHandOver() {
    renderer.redrawAll = true;
    renderer.cursorShown = -1;
    clearok(curscr, TRUE);
    LocalTerminalDraw();
}

void RedrawAfterResize() {
    renderer.redrawAll = true;
    clearok(curscr, TRUE);
    LocalTerminalDraw();
}

void LocalTerminalDraw() {
    if (!LocalTerminalReadable()) return;
    // Every change is drawn at once, except that a change of most of the screen (a page of text, a
    // cleared screen) comes at most once a frame: a long file paged as fast as the caller answers is
    // drawn as it stands once a frame, and as it ends when the door next waits.
    int changedRows = 0;
    for (int r = 0; r < 25; ++r)
        if (std::memcmp(localScreen.cells[r], renderer.shown[r], sizeof renderer.shown[r]) != 0) ++changedRows;
    // Nothing to show that the terminal does not show already (the door refreshes after every text).
    if (changedRows == 0 && !renderer.redrawAll && !renderer.drawPending && localScreen.row == renderer.cursorRow &&
        localScreen.column == renderer.cursorColumn && (localScreen.cursorVisible ? 1 : 0) == renderer.cursorShown &&
        !TerminalTooSmall())
        return;
    int64_t now = MonotonicNowMs();
    bool large = changedRows > kLargeDrawRows;
    bool recent = renderer.lastLargeDrawMs >= 0 && now >= renderer.lastLargeDrawMs &&
                  now - renderer.lastLargeDrawMs < kFrameMs;
    if (!renderer.redrawAll && recent && (large || renderer.drawPending)) {
        renderer.drawPending = true;
        return;
    }
    if (large) renderer.lastLargeDrawMs = now;
    DrawNow();
}

void LocalTerminalFlush() {
    if (renderer.drawPending) DrawNow();
}

int LocalTerminalDrawDueMs() {
    if (!renderer.drawPending) return -1;
    int64_t since = MonotonicNowMs() - renderer.lastLargeDrawMs;
    return since < 0 || since >= kFrameMs ? 0 : int(kFrameMs - since);
}

void LocalTerminalBeep() {
    if (LocalTerminalReadable()) beep();
}
