// The sysop's local screen: the 80 x 25 cell grid, its text window, and the ANSI console driver that
// interprets what the program writes to it.
#include "console/LocalScreen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/ByteRuns.h"
#include "base/Text.h"
#include "console/LocalTerminal.h"

LocalScreen localScreen;

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// An escape sequence longer than this is garbage, not a command: it is dropped.
constexpr size_t kLongestSequence = 40;

// ANSI colour order (black red green yellow blue magenta cyan white) to the PC's (bgr bits).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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

void PutGlyph(uint8_t ch) {
    LocalScreen& s = S();
    s.cells[s.row - 1][s.column - 1] = Cell{ch, s.attr};
    if (++s.column > kColumns) {
        s.column = 1;
        LineFeed();
    }
}

int ClampInt(int value, int low, int high) { return std::min(std::max(value, low), high); }

// The numeric parameters of a CSI sequence; missing ones are -1 so each command picks its default.
struct Params {
    int value[16];
    int count = 0;
};

Params ParseParams(const char* begin, const char* end) {
    Params p;
    int current = -1;
    for (const char* c = begin; c < end; ++c) {
        if (IsDigit(*c)) {
            current = std::min((current < 0 ? 0 : current) * 10 + (*c - '0'), 9999);
        } else if (*c == ';') {
            if (p.count < 16) p.value[p.count++] = current;
            current = -1;
        }
        // Private markers and intermediates ('?', '=', blanks) carry nothing this driver uses.
    }
    if (p.count < 16) p.value[p.count++] = current;
    return p;
}

int Param(const Params& p, int index, int fallback) {
    return index < p.count && p.value[index] > 0 ? p.value[index] : fallback;
}

void SelectGraphics(const Params& p) {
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

// Runs one complete CSI sequence; `body` is what stands between "ESC [" and the final byte.
void RunSequence(const char* body, const char* bodyEnd, char final) {
    LocalScreen& s = S();
    Params p = ParseParams(body, bodyEnd);
    switch (final) {
        case 'H':
        case 'f':
            s.row = ClampInt(Param(p, 0, 1), s.windowTop, s.windowBottom);
            s.column = ClampInt(Param(p, 1, 1), 1, kColumns);
            break;
        case 'J':
            if (p.value[0] == 2) LocalClearWindow();
            break;
        case 'K':
            if (p.value[0] <= 0) BlankCells(s.row, s.column, kColumns, s.attr);
            break;
        case 'm':
            SelectGraphics(p);
            break;
        case 's':
            s.savedRow = s.row, s.savedColumn = s.column;
            break;
        case 'u':
            s.row = ClampInt(s.savedRow, 1, kRows), s.column = ClampInt(s.savedColumn, 1, kColumns);
            break;
        case 'A':
            s.row = std::max(s.row - Param(p, 0, 1), std::min(s.row, s.windowTop));
            break;
        case 'B':
            s.row = std::min(s.row + Param(p, 0, 1), std::max(s.row, s.windowBottom));
            break;
        case 'C':
            s.column = std::min(s.column + Param(p, 0, 1), kColumns);
            break;
        case 'D':
            s.column = std::max(s.column - Param(p, 0, 1), 1);
            break;
        default:
            break;
    }
}

// The bytes the driver acts on; every other byte is a glyph.
constexpr bool IsControl(unsigned char b) { return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 27; }

// Where a run of glyphs starting at `from` ends: sixteen bytes at a time while none is below 0x20 (every
// control byte is), then on past the low bytes that are glyphs.
size_t GlyphRunEnd(std::string_view bytes, size_t from) {
    size_t end = from;
    for (;;) {
        end = RangeRunEnd<0x20, 0xFF>(bytes, end);
        if (end == bytes.size() || IsControl(static_cast<unsigned char>(bytes[end]))) return end;
        ++end;
    }
}

// n glyphs into consecutive cells, all in one colour; sixteen at a time where a cell is its character
// byte followed by its attribute byte.
void CopyGlyphs(Cell* cells, const char* glyphs, size_t n, uint8_t attr) {
    if constexpr (sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1) {
        SpreadPairs(reinterpret_cast<uint8_t*>(cells), glyphs, n, attr);
    } else {
        for (size_t k = 0; k < n; ++k) cells[k] = Cell{static_cast<uint8_t>(glyphs[k]), attr};
    }
}

}  // namespace

void LocalWrite(std::string_view bytes) {
    LocalScreen& s = S();
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (s.pending.empty() && !IsControl(b)) {
            // A run of glyphs goes straight into the row (most of what is written is text): its end is
            // found first, then it is copied a row's stretch at a time, wrapping where the row ends.
            size_t end = GlyphRunEnd(bytes, i + 1);
            const uint8_t attr = s.attr;
            for (size_t at = i; at < end;) {
                Cell* cells = s.cells[s.row - 1] + (s.column - 1);
                const size_t n = std::min(end - at, size_t(kColumns - s.column + 1));
                CopyGlyphs(cells, bytes.data() + at, n, attr);
                at += n;
                s.column += int(n);
                if (s.column > kColumns) {
                    s.column = 1;
                    LineFeed();
                }
            }
            i = end - 1;
            continue;
        }
        if (b == 27 && s.pending.empty()) {
            // A control sequence that stands whole in this write runs from where it stands.
            const size_t body = i + 2;
            if (body < bytes.size() && bytes[i + 1] == '[') {
                const size_t final = RangeRunEnd<0x20, 0x3F>(bytes, body);
                if (final < bytes.size() && final - body < kLongestSequence - 1 && bytes[final] >= 0x40 &&
                    bytes[final] <= 0x7E) {
                    RunSequence(bytes.data() + body, bytes.data() + final, bytes[final]);
                    i = final;
                    continue;
                }
            }
        }
        if (!s.pending.empty()) {
            if (s.pending.size() == 1) {
                if (b == '[') {
                    s.pending += char(b);
                    continue;
                }
                // ESC without "[" is no sequence this driver knows: the ESC goes, the byte stays.
                s.pending.clear();
            } else if (b >= 0x40 && b <= 0x7E) {
                RunSequence(s.pending.data() + 2, s.pending.data() + s.pending.size(), char(b));
                s.pending.clear();
                continue;
            } else if (b >= 0x20 && b < 0x40 && s.pending.size() < kLongestSequence) {
                s.pending += char(b);
                continue;
            } else {
                // A control byte or an overlong run breaks the sequence off; the byte is handled as itself.
                s.pending.clear();
            }
        }
        switch (b) {
            case 0:
                break;
            case 7:
                LocalBell();
                break;
            case 8:
                if (s.column > 1) --s.column;
                break;
            case 9:
                s.column = std::min(((s.column - 1) / 8 + 1) * 8 + 1, kColumns);
                break;
            case 10:
                LineFeed();
                break;
            case 13:
                s.column = 1;
                break;
            case 27:
                s.pending.assign(1, char(27));
                break;
            default:
                PutGlyph(b);
                break;
        }
    }
}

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

void LocalShowCursor(bool visible) { S().cursorVisible = visible; }

void LocalBell() { LocalTerminalBeep(); }

void ResetLocalScreen() { localScreen = LocalScreen{}; }

std::string LocalRowText(int row) {
    std::string text(kColumns, ' ');
    if (row < 1 || row > kRows) return text;
    for (int c = 0; c < kColumns; ++c) text[size_t(c)] = char(S().cells[row - 1][c].ch);
    return text;
}

void LocalRefresh() { LocalTerminalDraw(); }
