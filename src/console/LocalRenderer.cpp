// The local renderer: the local screen's grid drawn on the sysop's terminal, cell by cell where it
// changed, in the terminal's own sequences (its terminfo entry) gathered into one write a frame; ncursesw
// keeps the terminal's modes and its keys. A change of most of the screen comes at most once a frame.
#include "console/LocalRenderer.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/Cp437.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminalParts.h"
#include "base/Monotonic.h"

#include <ncursesw/term.h>

namespace {

// How a cell is shown: the terminal's colours (-1: its default, taken to be white on black) and three
// attributes.
struct Pen {
    int8_t fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false;
    bool operator==(const Pen&) const = default;
    bool Plain() const { return !bold && !blink && !reverse; }
};

// The terminal's sequences the renderer uses, read from its terminfo entry when it is taken ("" where
// the terminal has none).
struct Sequences {
    std::string clear, sgr0, bold, blink, reverse, civis, cnorm;
    std::string setaf[16], setab[8];
    const char* cup = nullptr;
    bool lastCellScrolls = false;  // writing the bottom-right cell scrolls the screen (am without xenl)
    bool moveResetsPen = false;    // attributes must be off while the cursor moves (no msgr)
};

struct Renderer {
    Sequences seq;
    Pen pens[256];               // each PC attribute's pen on this terminal
    std::string glyphs[256];     // each CP437 character as UTF-8
    int cursorShown = -1;        // what the terminal was last told: 1 visible, 0 hidden, -1 not yet
    bool redrawAll = true;
    bool drawPending = false;    // the grid changed since the last draw, which was put off
    int64_t lastLargeDrawMs = -1;
    uint64_t drawnChanges = ~uint64_t(0);  // the grid's change count when it was last drawn as it stood
    Cell shown[25][80]{};        // what the terminal shows now
    int cursorRow = -1, cursorColumn = -1;  // and where the grid's cursor stood then
    std::string noticeShown;     // the size notice on the last row, when it is there
    // The frame being gathered, with the pen and the terminal's cursor as it leaves them (-1: unknown).
    std::string out;
    Pen pen;
    bool penKnown = false;
    int atRow = -1, atColumn = -1;
};

Renderer renderer;

constexpr int64_t kFrameMs = 20;
constexpr int kLargeDrawRows = 8;
// Unchanged cells this close behind the cursor are written again rather than moved over.
constexpr int kRewriteCells = 4;

int64_t MonotonicNowMs() { return MonotonicNs() / 1000000; }

// PC colour numbers (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr int8_t kPcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A sequence as the terminal is sent it: its padding taken out or made into pad characters by tputs, as
// the terminal's description asks.
std::string* padded = nullptr;
int AppendPadded(int ch) {
    *padded += char(ch);
    return ch;
}
void AppendSequence(std::string& out, const char* sequence) {
    if (!sequence) return;
    padded = &out;
    tputs(sequence, 1, AppendPadded);
    padded = nullptr;
}

std::string Capability(const char* name) {
    const char* value = tigetstr(name);
    return value && value != reinterpret_cast<const char*>(-1) ? value : "";
}

std::string Sent(const std::string& sequence) {
    std::string out;
    AppendSequence(out, sequence.c_str());
    return out;
}

std::string Parameterised(const std::string& capability, int value) {
    if (capability.empty()) return "";
    const char* text = tiparm(capability.c_str(), value);
    return text ? Sent(text) : "";
}

// The PC's sixteen foregrounds on eight backgrounds: on a terminal of 16 colours the bright ones are its
// own, on one of 8 they are bold, and without colours bright is bold and black on a colour is reverse (the
// status rows stay readable). White on black is the terminal's default.
Pen PenOf(uint8_t attr, bool colours, bool brightColours, int noColourVideo) {
    const int fg = attr & 7, bg = (attr >> 4) & 7;
    const bool bright = (attr & 8) != 0;
    Pen pen;
    pen.blink = (attr & 0x80) != 0;
    if (!colours) {
        pen.bold = bright;
        pen.reverse = bg != 0 && fg == 0;
        return pen;
    }
    pen.bold = bright && !brightColours;
    if (fg == 7 && bg == 0 && !(bright && brightColours)) return pen;
    pen.fg = int8_t(kPcToTerminal[fg] + (bright && brightColours ? 8 : 0));
    pen.bg = kPcToTerminal[bg];
    // Attributes the terminal cannot show with colours (its ncv) are left out.
    if (noColourVideo > 0) {
        if (noColourVideo & 4) pen.reverse = false;
        if (noColourVideo & 8) pen.blink = false;
        if (noColourVideo & 32) pen.bold = false;
    }
    return pen;
}

void ReadSequences() {
    Sequences& s = renderer.seq;
    s = Sequences{};
    s.clear = Sent(Capability("clear"));
    s.sgr0 = Sent(Capability("sgr0"));
    s.bold = Sent(Capability("bold"));
    s.blink = Sent(Capability("blink"));
    s.reverse = Sent(Capability("rev"));
    s.civis = Sent(Capability("civis"));
    s.cnorm = Sent(Capability("cnorm"));
    const char* cup = tigetstr("cup");
    s.cup = cup && cup != reinterpret_cast<const char*>(-1) ? cup : nullptr;
    s.lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    s.moveResetsPen = tigetflag("msgr") <= 0;
    const int colourCount = tigetnum("colors"), pairCount = tigetnum("pairs");
    const std::string setaf = Capability("setaf"), setab = Capability("setab");
    const bool colours = colourCount >= 8 && pairCount >= 64 && !setaf.empty() && !setab.empty();
    const bool brightColours = colours && colourCount >= 16 && pairCount >= 128;
    for (int c = 0; c < 16; ++c) s.setaf[c] = colours ? Parameterised(setaf, c) : "";
    for (int c = 0; c < 8; ++c) s.setab[c] = colours ? Parameterised(setab, c) : "";
    const int noColourVideo = tigetnum("ncv");
    for (int a = 0; a < 256; ++a) renderer.pens[a] = PenOf(uint8_t(a), colours, brightColours, noColourVideo);
    for (int ch = 0; ch < 256; ++ch) renderer.glyphs[ch] = Utf8(Cp437ToUnicode(uint8_t(ch)));
}

void ResetPen() {
    renderer.out += renderer.seq.sgr0;
    renderer.pen = Pen{};
    renderer.penKnown = true;
}

void SetPen(const Pen& want) {
    Pen& pen = renderer.pen;
    if (renderer.penKnown && pen == want) return;
    const Sequences& s = renderer.seq;
    // Attributes and colours are turned off together, by the one sequence that can.
    const bool turnOff = (pen.bold && !want.bold) || (pen.blink && !want.blink) || (pen.reverse && !want.reverse) ||
                         (pen.fg >= 0 && want.fg < 0);
    if (!renderer.penKnown || turnOff) ResetPen();
    if (want.bold && !pen.bold) renderer.out += s.bold;
    if (want.blink && !pen.blink) renderer.out += s.blink;
    if (want.reverse && !pen.reverse) renderer.out += s.reverse;
    if (want.fg >= 0 && (pen.fg != want.fg || pen.bg != want.bg)) {
        renderer.out += s.setaf[want.fg];
        renderer.out += s.setab[want.bg];
    }
    pen = want;
}

void MoveTo(int row, int column) {
    if (renderer.atRow == row && renderer.atColumn == column) return;
    if (!renderer.seq.cup) return;
    if (renderer.seq.moveResetsPen && !renderer.pen.Plain()) ResetPen();
    AppendSequence(renderer.out, tiparm(renderer.seq.cup, row, column));
    renderer.atRow = row;
    renderer.atColumn = column;
}

// One glyph at the terminal's cursor, which moves on (and is lost at the right margin).
void PutGlyph(int row, int column, Cell cell) {
    if (renderer.seq.lastCellScrolls && row == LINES - 1 && column == COLS - 1) return;
    SetPen(renderer.pens[cell.attr]);
    renderer.out += renderer.glyphs[cell.ch];
    renderer.atColumn = column + 1 < COLS ? column + 1 : -1;
    if (renderer.atColumn < 0) renderer.atRow = -1;
}

void PutCell(int row, int column, const Cell* cells) {
    // A short run of unchanged cells behind the cursor costs less than the move over it.
    const int from = renderer.atColumn;
    if (renderer.atRow == row && from >= 0 && from < column && column - from <= kRewriteCells)
        for (int c = from; c < column; ++c) PutGlyph(row, c, cells[c]);
    MoveTo(row, column);
    PutGlyph(row, column, cells[column]);
}

bool BlankByDefault(Cell cell) { return (cell.ch == ' ' || cell.ch == 0) && renderer.pens[cell.attr] == Pen{}; }

// The frame handed to the terminal in one write (more only when the terminal takes it in parts).
void WriteFrame() {
    const char* at = renderer.out.data();
    size_t left = renderer.out.size();
    while (left > 0) {
        ssize_t written = write(localTerminal.outFd, at, left);
        if (written > 0) {
            at += written;
            left -= size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        pollfd ready{localTerminal.outFd, POLLOUT, 0};
        if (written < 0 && errno == EAGAIN && poll(&ready, 1, 1000) > 0) continue;
        break;  // a terminal that has gone: its keyboard's hang-up says so at the next wait
    }
    // A terminal that stopped taking the frame (a second without room) shows only part of it: the next
    // draw is a whole one, not the changes from a picture it never got.
    if (left > 0) renderer.redrawAll = true;
    renderer.out.clear();
}

// A terminal smaller than the PC screen would cut off the status rows without a word: its last row
// says so instead, and the screen shows what fits above it.
bool TerminalTooSmall() { return LINES < 25 || COLS < 80; }

void DrawSizeNotice() {
    std::string text = " The sysop's screen needs 80 x 25; this terminal is " + std::to_string(COLS) + " x " +
                       std::to_string(LINES) + ". Enlarge it. ";
    text.resize(size_t(COLS), ' ');
    if (text == renderer.noticeShown) return;
    renderer.noticeShown = text;
    Pen reverse;
    reverse.reverse = true;
    MoveTo(LINES - 1, 0);
    for (int c = 0; c < COLS; ++c) {
        if (renderer.seq.lastCellScrolls && c == COLS - 1) break;
        SetPen(reverse);
        renderer.out += text[size_t(c)];
    }
    renderer.atRow = renderer.atColumn = -1;
}

void DrawRow(int r, bool all) {
    const Cell* row = localScreen.cells[r];
    Cell* shown = renderer.shown[r];
    const int width = COLS < 80 ? COLS : 80;
    for (int c = 0; c < 80; ++c) {
        const Cell cell = row[c];
        const bool changed = all ? !BlankByDefault(cell) : shown[c].ch != cell.ch || shown[c].attr != cell.attr;
        shown[c] = cell;
        if (changed && c < width) PutCell(r, c, row);
    }
}

void DrawCursor() {
    const int visible = localScreen.cursorVisible ? 1 : 0;
    if (visible != renderer.cursorShown) {
        renderer.out += visible ? renderer.seq.cnorm : renderer.seq.civis;
        renderer.cursorShown = visible;
    }
    int row = localScreen.row - 1, column = localScreen.column - 1;
    row = row < 0 ? 0 : row >= LINES ? LINES - 1 : row;
    column = column < 0 ? 0 : column >= COLS ? COLS - 1 : column;
    MoveTo(row, column);
    renderer.cursorRow = localScreen.row;
    renderer.cursorColumn = localScreen.column;
}

void DrawNow() {
    renderer.drawPending = false;
    renderer.drawnChanges = LocalScreenChanges();
    if (!LocalTerminalReadable()) return;
    const bool all = renderer.redrawAll;
    if (all) {
        ResetPen();
        renderer.out += renderer.seq.clear;
        renderer.atRow = renderer.atColumn = 0;
        renderer.noticeShown.clear();
    }
    // A resize draws everything again (RedrawAfterResize), so the rows left out here come back then.
    const bool small = TerminalTooSmall();
    for (int r = 0; r < 25; ++r) {
        if (small && r >= LINES - 1) break;
        if (!all && std::memcmp(localScreen.cells[r], renderer.shown[r], sizeof renderer.shown[r]) == 0) continue;
        DrawRow(r, all);
    }
    renderer.redrawAll = false;
    if (small) DrawSizeNotice();
    DrawCursor();
    // The terminal is left with its attributes off, as a program it is handed to expects them.
    if (!renderer.pen.Plain() || renderer.pen.fg >= 0) ResetPen();
    WriteFrame();
}

// ncurses takes the terminal into the program's modes at its first update and at the one after it was
// handed over; its own window stays blank and untouched, so that it never draws over the grid.
void UpdateModes() {
    wnoutrefresh(stdscr);
    doupdate();
    renderer.penKnown = false;
    renderer.atRow = renderer.atColumn = -1;
}

}  // namespace

void RendererStart() {
    ReadSequences();
    renderer.cursorShown = -1;
    renderer.cursorRow = renderer.cursorColumn = -1;
    renderer.redrawAll = true;
    UpdateModes();
}

void RendererStop() {
    if (!LocalTerminalReadable()) return;
    if (renderer.cursorShown == 0) renderer.out += renderer.seq.cnorm;
    renderer.cursorShown = -1;
    WriteFrame();
}

void RedrawAfterHandOver() {
    renderer.redrawAll = true;
    renderer.cursorShown = -1;
    UpdateModes();
    LocalTerminalDraw();
}

void RedrawAfterResize() {
    renderer.redrawAll = true;
    // The terminal reader's resize marks its window changed; left so, its next read would draw it.
    wnoutrefresh(stdscr);
    LocalTerminalDraw();
}

void LocalTerminalDraw() {
    if (!LocalTerminalReadable()) return;
    // Every change is drawn at once, except that a change of most of the screen (a page of text, a
    // cleared screen) comes at most once a frame: a long file paged as fast as the caller answers is
    // drawn as it stands once a frame, and as it ends when the door next waits.
    // The door refreshes after every text: while the grid stands as it was last drawn, or a put-off
    // draw is still to come within its frame, there is nothing to look at.
    const uint64_t changes = LocalScreenChanges();
    if (!renderer.redrawAll && !renderer.drawPending && changes == renderer.drawnChanges && !TerminalTooSmall()) return;
    int64_t now = MonotonicNowMs();
    bool recent = renderer.lastLargeDrawMs >= 0 && now >= renderer.lastLargeDrawMs &&
                  now - renderer.lastLargeDrawMs < kFrameMs;
    if (!renderer.redrawAll && recent && renderer.drawPending) return;
    int changedRows = 0;
    for (int r = 0; r < 25; ++r)
        if (std::memcmp(localScreen.cells[r], renderer.shown[r], sizeof renderer.shown[r]) != 0) ++changedRows;
    // Nothing to show that the terminal does not show already.
    if (changedRows == 0 && !renderer.redrawAll && !renderer.drawPending && localScreen.row == renderer.cursorRow &&
        localScreen.column == renderer.cursorColumn && (localScreen.cursorVisible ? 1 : 0) == renderer.cursorShown &&
        !TerminalTooSmall()) {
        renderer.drawnChanges = changes;
        return;
    }
    bool large = changedRows > kLargeDrawRows;
    if (!renderer.redrawAll && recent && large) {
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
