// The sysop's local screen: the 80 x 25 cell grid, its text window, and what each glyph run, control
// byte and sequence the parser finds in the program's output does to it.
#include "console/LocalScreen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/ByteRuns.h"
#include "console/AnsiParser.h"
#include "console/LocalTerminal.h"

LocalScreen localScreen;

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
LocalScreen& S() { return localScreen; }

void BlankCells(int row, int fromColumn, int toColumn, uint8_t attr) {
    Cell* line = S().cells[row - 1];
    for (int c = fromColumn; c <= toColumn; ++c) line[c - 1] = Cell{' ', attr};
}

void BlankRows(int top, int bottom, uint8_t attr) {
    for (int r = top; r <= bottom; ++r) BlankCells(r, 1, kColumns, attr);
}

// Down one row; at the window's bottom row the window scrolls up and its new bottom row is blank.
void LineFeed() {
    LocalScreen& s = S();
    if (s.row == s.windowBottom) {
        if (s.windowBottom > s.windowTop)
            std::memmove(s.cells[s.windowTop - 1], s.cells[s.windowTop],
                         sizeof(s.cells[0]) * size_t(s.windowBottom - s.windowTop));
        BlankCells(s.windowBottom, 1, kColumns, s.attr);
    } else if (s.row < kRows) {
        ++s.row;
    }
}

int ClampInt(int value, int low, int high) { return std::min(std::max(value, low), high); }

// n glyphs into consecutive cells, all in one colour; sixteen at a time where a cell is its character
// byte followed by its attribute byte.
void CopyGlyphs(Cell* cells, const char* glyphs, size_t n, uint8_t attr) {
    if constexpr (sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1) {
        SpreadPairs(reinterpret_cast<uint8_t*>(cells), glyphs, n, attr);
    } else {
        for (size_t k = 0; k < n; ++k) cells[k] = Cell{static_cast<uint8_t>(glyphs[k]), attr};
    }
}

// A run of glyphs from the cursor on, a row's stretch at a time, wrapping where the row ends.
void PutGlyphs(const char* glyphs, size_t n) {
    LocalScreen& s = S();
    const uint8_t attr = s.attr;
    for (size_t at = 0; at < n;) {
        const size_t stretch = std::min(n - at, size_t(kColumns - s.column + 1));
        CopyGlyphs(s.cells[s.row - 1] + (s.column - 1), glyphs + at, stretch, attr);
        at += stretch;
        s.column += int(stretch);
        if (s.column > kColumns) {
            s.column = 1;
            LineFeed();
        }
    }
}

// ANSI colour order (black red green yellow blue magenta cyan white) to the PC's (bgr bits).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void SelectGraphics(const CsiParams& p) {
    LocalScreen& s = S();
    for (int i = 0; i < p.count; ++i) {
        int v = p.value[i] < 0 ? 0 : p.value[i];
        if (v == 0) s.attr = 7;
        else if (v == 1) s.attr |= 0x08;
        else if (v == 5) s.attr |= 0x80;
        else if (v >= 30 && v <= 37) s.attr = uint8_t((s.attr & 0xF8) | kAnsiToPc[v - 30]);
        else if (v >= 40 && v <= 47) s.attr = uint8_t((s.attr & 0x8F) | (kAnsiToPc[v - 40] << 4));
    }
}

// What each sequence does, by its final byte; the parameters say how far or which part.
void MoveCursorTo(const CsiParams& p) {
    S().row = ClampInt(p.Or(0, 1), S().windowTop, S().windowBottom);
    S().column = ClampInt(p.Or(1, 1), 1, kColumns);
}
void EraseDisplay(const CsiParams& p) {
    if (p.value[0] == 2) LocalClearWindow();
}
void EraseLine(const CsiParams& p) {
    if (p.value[0] <= 0) BlankCells(S().row, S().column, kColumns, S().attr);
}
void SaveCursor(const CsiParams&) { S().savedRow = S().row, S().savedColumn = S().column; }
void RestoreCursor(const CsiParams&) {
    S().row = ClampInt(S().savedRow, 1, kRows), S().column = ClampInt(S().savedColumn, 1, kColumns);
}
// Up and down stop at the window's edge, or where the cursor already stands beyond it.
void CursorUp(const CsiParams& p) { S().row = std::max(S().row - p.Or(0, 1), std::min(S().row, S().windowTop)); }
void CursorDown(const CsiParams& p) {
    S().row = std::min(S().row + p.Or(0, 1), std::max(S().row, S().windowBottom));
}
void CursorForward(const CsiParams& p) { S().column = std::min(S().column + p.Or(0, 1), kColumns); }
void CursorBack(const CsiParams& p) { S().column = std::max(S().column - p.Or(0, 1), 1); }

using SequenceAction = void (*)(const CsiParams&);
// Other final bytes are sequences this console takes and ignores.
constexpr std::pair<char, SequenceAction> kSequences[] = {
    {'H', MoveCursorTo}, {'f', MoveCursorTo}, {'J', EraseDisplay}, {'K', EraseLine},
    {'m', SelectGraphics}, {'s', SaveCursor}, {'u', RestoreCursor}, {'A', CursorUp},
    {'B', CursorDown},   {'C', CursorForward}, {'D', CursorBack},
};

void Backspace() {
    if (S().column > 1) --S().column;
}
// To the next multiple of eight plus one, at most column 80.
void Tab() { S().column = std::min(((S().column - 1) / 8 + 1) * 8 + 1, kColumns); }
void CarriageReturn() { S().column = 1; }

using ControlAction = void (*)();
// NUL is a control that does nothing.
constexpr std::pair<uint8_t, ControlAction> kControls[] = {
    {7, LocalBell}, {8, Backspace}, {9, Tab}, {10, LineFeed}, {13, CarriageReturn},
};

// A table of actions by byte, looked up at once (a line end is two lookups a line).
template <typename Action, size_t kSize, typename Key, size_t kCount>
constexpr std::array<Action, kSize> ByByte(const std::pair<Key, Action> (&actions)[kCount], size_t first) {
    std::array<Action, kSize> table{};
    for (const auto& [byte, action] : actions) table[size_t(uint8_t(byte)) - first] = action;
    return table;
}
constexpr auto kControlByByte = ByByte<ControlAction, 14>(kControls, 0);
constexpr auto kSequenceByFinal = ByByte<SequenceAction, 0x7F - 0x40>(kSequences, 0x40);

// The grid as the parser's handler: what the bytes were becomes what they do.
struct GridDriver {
    void Print(const char* glyphs, size_t n) { PutGlyphs(glyphs, n); }
    void Control(uint8_t byte) {
        if (byte < kControlByByte.size() && kControlByByte[byte]) kControlByByte[byte]();
    }
    void Csi(const CsiParams& params, char final) {
        const size_t at = size_t(uint8_t(final)) - 0x40;  // final bytes are 0x40 to 0x7E
        if (at < kSequenceByFinal.size() && kSequenceByFinal[at]) kSequenceByFinal[at](params);
    }
};

AnsiParser parser;

}  // namespace

void LocalWrite(std::string_view bytes) {
    GridDriver grid;
    parser.Feed(bytes, grid);
}

std::string_view LocalPendingSequence() { return parser.Pending(); }

void LocalPutAt(int row, int column, std::string_view text, uint8_t attr) {
    LocalScreen& s = S();
    if (row < 1 || row > kRows) return;
    column = ClampInt(column, 1, kColumns);
    size_t room = size_t(kColumns - column + 1);
    size_t n = std::min(text.size(), room);
    CopyGlyphs(s.cells[row - 1] + (column - 1), text.data(), n, attr);
    s.row = row;
    s.column = std::min(column + int(n), kColumns);
}

std::string_view BlankRow() {
    static const std::string blanks(kColumns, ' ');
    return blanks;
}

void LocalSetCursor(int row, int column) {
    S().row = ClampInt(row, 1, kRows);
    S().column = ClampInt(column, 1, kColumns);
}

void LocalSetWindow(int top, int bottom) {
    top = ClampInt(top, 1, kRows);
    bottom = ClampInt(bottom, top, kRows);
    S().windowTop = top;
    S().windowBottom = bottom;
}

void LocalSetColor(uint8_t attr) { S().attr = attr; }

uint8_t ColorAttribute(int foreground, int background) {
    int attribute = (background & 15) * 16 + (foreground & 15);
    if (foreground & 16) attribute += 128;
    return uint8_t(attribute);
}

void LocalClearWindow() {
    LocalScreen& s = S();
    BlankRows(s.windowTop, s.windowBottom, s.attr);
    s.row = s.windowTop;
    s.column = 1;
}

void LocalClearScreen() {
    BlankRows(1, kRows, S().attr);
    S().row = 1;
    S().column = 1;
}

void LocalNewLine() {
    S().column = 1;
    LineFeed();
}

void LocalBackspace(int16_t& row, int16_t& column) {
    LocalScreen& s = S();
    int r = s.row - 1, c = s.column - 1;
    if (c > 0) {
        --c;
    } else if (r > 0) {
        --r;
        c = kColumns - 1;
    } else {
        r = 0, c = 0;
    }
    // The PC writes the blank by teletype output, which keeps the cell's colour.
    s.cells[r][c].ch = ' ';
    s.row = r + 1;
    s.column = c + 1;
    row = int16_t(r + 1);
    column = int16_t(c + 1);
}

void LocalShowCursor(bool visible) { S().cursorVisible = visible; }

void LocalBell() { LocalTerminalBeep(); }

void ResetLocalScreen() {
    localScreen = LocalScreen{};
    parser.Reset();
}

std::string LocalRowText(int row) {
    std::string text(kColumns, ' ');
    if (row < 1 || row > kRows) return text;
    for (int c = 0; c < kColumns; ++c) text[size_t(c)] = char(S().cells[row - 1][c].ch);
    return text;
}

void LocalRefresh() { LocalTerminalDraw(); }
