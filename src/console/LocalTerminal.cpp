// The sysop's terminal: the local screen's grid drawn with ncursesw, and the terminal's keys turned into
// the DOS key texts the sysop keys are written against.
#define NCURSES_WIDECHAR 1
#include "console/LocalTerminal.h"

#include <ncursesw/curses.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include "console/Cp437.h"
#include "console/LocalScreen.h"

namespace {

struct KeyEvent {
    int key;
    bool functionKey;
};

struct Terminal {
    SCREEN* screen = nullptr;
    bool active = false;
    bool suspended = false;
    bool gone = false;           // the terminal went away: nothing to draw on, no keys to read
    pid_t foreground = -1;       // the terminal's foreground process group when it was handed over
    termios savedModes{};
    bool haveSavedModes = false;
    bool brightColours = false;  // the terminal has 16 colours: bright foregrounds get their own pairs
    bool colours = false;
    int cursorShown = -1;        // what curs_set was last told
    bool redrawAll = true;
    bool drawPending = false;    // the grid changed since the last draw, which was put off
    int64_t lastLargeDrawMs = -1;
    Cell shown[25][80]{};        // what the terminal shows now
    std::deque<std::string> pushed;
    std::deque<KeyEvent> lookahead;
};

Terminal term;

constexpr int64_t kFrameMs = 20;
constexpr int kLargeDrawRows = 8;

int64_t MonotonicNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void DrawNow();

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
    term.colours = true;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
            if (PairOf(fg, bg, false) != 0) init_pair(PairOf(fg, bg, false), kPcToCurses[fg], kPcToCurses[bg]);
    term.brightColours = COLORS >= 16 && COLOR_PAIRS >= 128;
    if (term.brightColours)
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg)
                init_pair(PairOf(fg, bg, true), short(kPcToCurses[fg] + 8), kPcToCurses[bg]);
}

void DrawCell(int row, int column, Cell cell) {
    int fg = cell.attr & 7, bg = (cell.attr >> 4) & 7;
    bool bright = (cell.attr & 8) != 0;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (term.colours) {
        pair = PairOf(fg, bg, bright && term.brightColours);
        if (bright && !term.brightColours) attrs |= A_BOLD;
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

bool Readable() { return term.active && !term.suspended && !term.gone; }

// A shell with job control makes its own process group the terminal's foreground and gives it back as
// it leaves; a shell that was killed cannot, and the door, left in the background, would be stopped by
// SIGTTOU the moment it set the terminal's modes again. So the foreground is taken back first.
void RetakeForeground() {
    if (term.foreground <= 0 || tcgetpgrp(STDIN_FILENO) == term.foreground) return;
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, &old);
    tcsetpgrp(STDIN_FILENO, term.foreground);
    sigaction(SIGTTOU, &old, nullptr);
}

bool NextEvent(KeyEvent& event) {
    if (!term.lookahead.empty()) {
        event = term.lookahead.front();
        term.lookahead.pop_front();
        return true;
    }
    if (!Readable()) return false;
    wint_t ch = 0;
    int got = wget_wch(stdscr, &ch);
    if (got == ERR) return false;
    event = KeyEvent{int(ch), got == KEY_CODE_YES};
    return true;
}

std::string Extended(int scanCode) { return std::string(1, '\0') + char(scanCode); }

struct FunctionKey {
    int key;
    int scanCode;
};

constexpr FunctionKey kFunctionKeys[] = {
    {KEY_F(1), 59},  {KEY_F(2), 60},  {KEY_F(3), 61},  {KEY_F(4), 62},   {KEY_F(5), 63},    {KEY_F(6), 64},
    {KEY_F(7), 65},  {KEY_F(8), 66},  {KEY_F(9), 67},  {KEY_F(10), 68},  {KEY_F(11), 133},  {KEY_F(12), 134},
    {KEY_HOME, 71},  {KEY_A1, 71},    {KEY_UP, 72},    {KEY_PPAGE, 73},  {KEY_A3, 73},      {KEY_LEFT, 75},
    {KEY_B2, 76},    {KEY_RIGHT, 77}, {KEY_END, 79},   {KEY_C1, 79},     {KEY_DOWN, 80},    {KEY_NPAGE, 81},
    {KEY_C3, 81},    {KEY_IC, 82},    {KEY_DC, 83},
};

// Terminals send the cursor keys in two forms: "application" (ESC O A), which the terminal description
// usually names and the keypad mode asks for, and "normal" (ESC [ A), which they send before that mode
// reaches them (at the start, and again after a shell) or when they ignore it. Both forms are keys.
struct KeySequence {
    const char* sequence;
    int key;
};
constexpr KeySequence kCursorKeyForms[] = {
    {"\033[A", KEY_UP},   {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
    {"\033[H", KEY_HOME}, {"\033[F", KEY_END},  {"\033OA", KEY_UP},    {"\033OB", KEY_DOWN},
    {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT}, {"\033OH", KEY_HOME},  {"\033OF", KEY_END},
};

void DefineCursorKeyForms() {
    for (const KeySequence& k : kCursorKeyForms)
        if (key_defined(k.sequence) == 0) define_key(k.sequence, k.key);
}

// The PC keyboard's scan codes of the letter keys, which Alt reports.
constexpr char kAltLetters[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
constexpr int kFirstAltScan = 16;

int AltScanCode(int ch) {
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch < 'a' || ch > 'z') return 0;
    for (int i = 0; i < int(sizeof kAltLetters); ++i)
        if (kAltLetters[i] == ch) return kFirstAltScan + i;
    return 0;
}

}  // namespace

std::string DosKeyText(int key, bool functionKey, bool afterEsc) {
    if (functionKey) {
        if (afterEsc) return "";
        if (key == KEY_ENTER) return "\r";
        if (key == KEY_BACKSPACE) return "\b";
        for (const FunctionKey& f : kFunctionKeys)
            if (f.key == key) return Extended(f.scanCode);
        return "";
    }
    if (afterEsc) {
        int scan = AltScanCode(key);
        return scan ? Extended(scan) : "";
    }
    // A terminal that sets the high bit for Alt sends Alt-X and Alt-N as these Latin-1 letters.
    if (key == 0xF8 || key == 0xD8) return Extended(AltScanCode('x'));
    if (key == 0xEE || key == 0xCE) return Extended(AltScanCode('n'));
    if (key == '\r' || key == '\n') return "\r";
    if (key == 127 || key == 8) return "\b";
    if (key <= 0) return "";
    if (key < 128) return std::string(1, char(key));
    int byte = UnicodeToCp437(char32_t(key));
    if (byte < 0) return "";
    return std::string(1, char(byte));
}

void LocalTerminalStart() {
    if (term.active || !isatty(0) || !isatty(1)) return;
    // The grid's CP437 is shown as Unicode, which needs a UTF-8 character type.
    if (!setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        setlocale(LC_CTYPE, "C.UTF-8");
    term.haveSavedModes = tcgetattr(0, &term.savedModes) == 0;
    term.screen = newterm(nullptr, stdout, stdin);
    if (!term.screen) return;
    set_term(term.screen);
    term.active = true;
    term.suspended = false;
    term.gone = false;
    set_escdelay(25);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    DefineCursorKeyForms();
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE);  // lets the terminal scroll the text window instead of repainting it
    SetUpColours();
    term.cursorShown = -1;
    term.redrawAll = true;
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(LocalTerminalStop);
    }
    LocalTerminalDraw();
}

void LocalTerminalStop() {
    if (!term.active) return;
    LocalTerminalFlush();
    term.active = false;
    if (!term.suspended) endwin();
    term.suspended = false;
    delscreen(term.screen);
    term.screen = nullptr;
    term.lookahead.clear();
    if (term.haveSavedModes) tcsetattr(0, TCSADRAIN, &term.savedModes);
}

bool LocalTerminalActive() { return term.active && !term.gone; }

void LocalTerminalSuspend() {
    if (!term.active || term.suspended) return;
    LocalTerminalFlush();
    def_prog_mode();
    endwin();
    term.foreground = tcgetpgrp(STDIN_FILENO);
    term.suspended = true;
}

void LocalTerminalResume() {
    if (!term.active || !term.suspended) return;
    RetakeForeground();
    reset_prog_mode();
    term.suspended = false;
    term.redrawAll = true;
    term.cursorShown = -1;
    clearok(curscr, TRUE);
    LocalTerminalDraw();
}

void LocalTerminalDraw() {
    if (!Readable()) return;
    // Every change is drawn at once, except that a change of most of the screen (a page of text, a
    // cleared screen) comes at most once a frame: a long file paged as fast as the caller answers is
    // drawn as it stands once a frame, and as it ends when the door next waits.
    int changedRows = 0;
    for (int r = 0; r < 25; ++r)
        if (std::memcmp(localScreen.cells[r], term.shown[r], sizeof term.shown[r]) != 0) ++changedRows;
    int64_t now = MonotonicNowMs();
    bool large = changedRows > kLargeDrawRows;
    bool recent = term.lastLargeDrawMs >= 0 && now >= term.lastLargeDrawMs && now - term.lastLargeDrawMs < kFrameMs;
    if (!term.redrawAll && recent && (large || term.drawPending)) {
        term.drawPending = true;
        return;
    }
    if (large) term.lastLargeDrawMs = now;
    DrawNow();
}

void LocalTerminalFlush() {
    if (term.drawPending) DrawNow();
}

int LocalTerminalDrawDueMs() {
    if (!term.drawPending) return -1;
    int64_t since = MonotonicNowMs() - term.lastLargeDrawMs;
    return since < 0 || since >= kFrameMs ? 0 : int(kFrameMs - since);
}

namespace {

void DrawNow() {
    term.drawPending = false;
    if (!Readable()) return;
    for (int r = 0; r < 25; ++r) {
        const Cell* row = localScreen.cells[r];
        if (!term.redrawAll && std::memcmp(row, term.shown[r], sizeof term.shown[r]) == 0) continue;
        for (int c = 0; c < 80; ++c) {
            Cell cell = row[c];
            Cell& old = term.shown[r][c];
            if (term.redrawAll || old.ch != cell.ch || old.attr != cell.attr) DrawCell(r, c, cell);
            old = cell;
        }
    }
    term.redrawAll = false;
    int visible = localScreen.cursorVisible ? 1 : 0;
    if (visible != term.cursorShown) {
        curs_set(visible);
        term.cursorShown = visible;
    }
    wmove(stdscr, localScreen.row - 1, localScreen.column - 1);
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace

void LocalTerminalBeep() {
    if (Readable()) beep();
}

std::string ReadLocalKey() {
    if (!term.pushed.empty()) {
        std::string key = std::move(term.pushed.front());
        term.pushed.pop_front();
        return key;
    }
    KeyEvent event{};
    while (NextEvent(event)) {
        if (event.functionKey && event.key == KEY_RESIZE) {
            term.redrawAll = true;
            clearok(curscr, TRUE);
            LocalTerminalDraw();
            continue;
        }
        if (!event.functionKey && event.key == 27) {
            // Esc and a letter arriving together is how terminals send Alt with that letter.
            KeyEvent next{};
            if (NextEvent(next)) {
                std::string alt = DosKeyText(next.key, next.functionKey, true);
                if (!alt.empty()) return alt;
                term.lookahead.push_front(next);
            }
            return "\x1b";
        }
        std::string text = DosKeyText(event.key, event.functionKey, false);
        if (!text.empty()) return text;
    }
    return "";
}

int LocalKeyboardFd() { return Readable() ? 0 : -1; }

void LocalKeyboardLost() {
    if (!term.active) return;
    term.gone = true;
    term.lookahead.clear();
}

void PushLocalKey(const std::string& key) { term.pushed.push_back(key); }

bool LocalKeyWaiting() {
    if (!term.pushed.empty() || !term.lookahead.empty()) return true;
    KeyEvent event{};
    if (!NextEvent(event)) return false;
    term.lookahead.push_back(event);
    return true;
}
