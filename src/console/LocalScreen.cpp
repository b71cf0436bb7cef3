// The sysop's local screen: the 80 x 25 cell grid, its text window, and what each glyph run, control
// byte and sequence the parser finds in the program's output does to it; and, while nobody can see the
// grid, the record of what it has not been told yet.
#include "console/LocalScreen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/ByteRuns.h"
#include "console/AnsiParser.h"
#include "console/ConsoleSocket.h"
#include "console/LocalTerminal.h"

LocalScreen localScreen;

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// Every way to change the grid goes through S(), which counts it (LocalScreenChanges).
uint64_t changes = 0;
LocalScreen& S() {
    ++changes;
    return localScreen;
}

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

uint8_t WithGraphics(uint8_t attr, const CsiParams& p) {
    for (int i = 0; i < p.count; ++i) {
        int v = p.value[i] < 0 ? 0 : p.value[i];
        if (v == 0) attr = 7;
        else if (v == 1) attr |= 0x08;
        else if (v == 5) attr |= 0x80;
        else if (v >= 30 && v <= 37) attr = uint8_t((attr & 0xF8) | kAnsiToPc[v - 30]);
        else if (v >= 40 && v <= 47) attr = uint8_t((attr & 0x8F) | (kAnsiToPc[v - 40] << 4));
    }
    return attr;
}

void SelectGraphics(const CsiParams& p) { S().attr = WithGraphics(S().attr, p); }

void ClearWindowNow();

// What each sequence does, by its final byte; the parameters say how far or which part.
void MoveCursorTo(const CsiParams& p) {
    S().row = ClampInt(p.Or(0, 1), S().windowTop, S().windowBottom);
    S().column = ClampInt(p.Or(1, 1), 1, kColumns);
}
void EraseDisplay(const CsiParams& p) {
    if (p.value[0] == 2) ClearWindowNow();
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

// The grid as the parser's handler: what the bytes were becomes what they do. Bytes written while
// nobody could see the grid ring no bell when the grid is built from them later.
struct GridDriver {
    bool bells = true;
    void Print(const char* glyphs, size_t n) { PutGlyphs(glyphs, n); }
    void Control(uint8_t byte) {
        if (byte == 7 && !bells) return;
        if (byte < kControlByByte.size() && kControlByByte[byte]) kControlByByte[byte]();
    }
    void Csi(const CsiParams& params, char final) {
        const size_t at = size_t(uint8_t(final)) - 0x40;  // final bytes are 0x40 to 0x7E
        if (at < kSequenceByFinal.size() && kSequenceByFinal[at]) kSequenceByFinal[at](params);
    }
};

AnsiParser parser;

// What each change does to the grid at once.
void WriteNow(std::string_view bytes, bool bells) {
    GridDriver grid{.bells = bells};
    parser.Feed(bytes, grid);
}

void PutAtNow(int row, int column, std::string_view text, uint8_t attr) {
    LocalScreen& s = S();
    CopyGlyphs(s.cells[row - 1] + (column - 1), text.data(), text.size(), attr);
    s.row = row;
    s.column = std::min(column + int(text.size()), kColumns);
}

void SetCursorNow(int row, int column) { S().row = row, S().column = column; }
void SetWindowNow(int top, int bottom) { S().windowTop = top, S().windowBottom = bottom; }
void SetColorNow(uint8_t attr) { S().attr = attr; }

void ClearWindowNow() {
    LocalScreen& s = S();
    BlankRows(s.windowTop, s.windowBottom, s.attr);
    s.row = s.windowTop;
    s.column = 1;
}

void ClearScreenNow() {
    BlankRows(1, kRows, S().attr);
    S().row = 1;
    S().column = 1;
}

void NewLineNow() {
    S().column = 1;
    LineFeed();
}

// While nobody can see the grid (no sysop's terminal taken, no console attached), changes are not made
// to it but recorded, and the grid is built from the record when something needs it: a terminal that
// is to show it, a reader of its cells, the record grown past kRecordLimit. What a change does is the
// same either way; only when it is done differs.
//
// A page shown to the caller begins with a clear, after which nothing that came before it shows: so
// the record keeps, besides the changes, what their end state depends on. The part that is cheap to
// follow without building the grid is followed exactly: the attribute and the pending sequence (by
// reading the written bytes for their sequences alone) and the window. Of the rest (the cells row by
// row, the cursor, the saved cursor) it is known what is fresh: made by changes since the last clear
// alone, whatever the grid held before it. Once all of it is fresh, the record before that clear is
// dropped, and the grid takes the cheap part as it stood at the clear, ready to be built from there.
//
// The status rows (24 and 25) are drawn again on every shown text, by direct writes that do not depend
// on what the grid holds: while nobody sees the grid, those writes are not recorded but laid into an
// overlay of the two rows, which goes on top of the grid when it is built. The overlay is moved into the
// record first whenever a change could reach those rows (text while the cursor could stand on them or
// the window take them in), so the order of changes to every cell stays as it was.
enum Op : uint8_t {
    kOpWrite, kOpPutAt, kOpCursor, kOpWindow, kOpColor, kOpClearWindow, kOpClearScreen, kOpNewLine, kOpCells
};

constexpr size_t kRecordLimit = 65536;
constexpr uint32_t kAllRows = (1u << kRows) - 1;
constexpr int kStatusTop = 24;  // the first of the rows the overlay holds
constexpr int kOverlayRows = kRows - kStatusTop + 1;

// The cheap part of the state.
struct Cheap {
    uint8_t attr = 7;
    int top = 1, bottom = kRows;
    AnsiParser parser;
};

struct Record {
    std::string ops;
    Cheap now;            // at the record's end
    // The row the cursor stands on at most, and the saved cursor's: while both are inside a window that
    // ends above the status rows, text cannot reach those rows.
    int cursorBound = 1, savedBound = 1;
    bool savedKnown = true;  // the grid's saved cursor is still the one at the record's end
    size_t clear = 0;     // where the last clear's change starts in ops (0: none since the record began)
    Cheap atClear;        // the cheap part as it stood there
    uint32_t freshRows = 0;
    bool freshCursor = false, freshSaved = false;
    bool watchedAnyway = false;  // tests: the grid kept up to date as if someone could see it

    uint32_t WindowRows() const { return ((1u << now.bottom) - 1) & ~((1u << (now.top - 1)) - 1); }
    bool TextMissesStatusRows() const {
        return now.bottom < kStatusTop && cursorBound <= now.bottom && savedBound <= now.bottom;
    }
    // Glyphs or controls at the cursor: from inside the window it stays there, from below it may go down
    // to the last row.
    void TextMoves() { cursorBound = cursorBound <= now.bottom ? now.bottom : kRows; }

    // A change that clears starts at `at`, the cheap part standing there as `before`: from here on, what
    // is fresh is what changes since then made.
    void Clear(size_t at, const Cheap& before) {
        clear = at;
        atClear = before;
        freshRows = 0;
        freshCursor = false;
        freshSaved = savedKnown;
    }
    // Glyphs or controls at the cursor: where the cursor stands is not known, only whether it is fresh.
    // Text at a fresh cursor leaves each row as fresh as it was, but a scroll moves rows up the window.
    void TextAtCursor() {
        const uint32_t window = WindowRows();
        if (!freshCursor) freshRows = 0;
        else if ((freshRows & window) != window) freshRows &= ~window;
    }
    void Sequence(const CsiParams& p, char final, size_t opAt, const Cheap& beforeOp) {
        switch (final) {
        case 'm': now.attr = WithGraphics(now.attr, p); break;
        case 'H': case 'f':
            freshCursor = true;
            cursorBound = now.bottom;
            break;
        case 'J':
            if (p.value[0] != 2) break;
            Clear(opAt, beforeOp);
            freshRows = WindowRows();
            freshCursor = true;
            cursorBound = now.top;
            break;
        case 'K':
            if (p.value[0] <= 0 && !freshCursor) freshRows = 0;
            break;
        case 's':
            freshSaved = freshCursor;
            savedKnown = false;
            savedBound = cursorBound;
            break;
        case 'u':
            freshCursor = freshSaved;
            cursorBound = savedBound;
            break;
        case 'B': cursorBound = std::max(cursorBound, now.bottom); break;
        default: break;  // the other cursor moves keep the cursor as fresh as it was, and no lower
        }
    }
};

Record record;

// Direct writes to the status rows not yet in the record, and the cursor the last of them left.
struct Overlay {
    Cell cells[kOverlayRows][kColumns];
    bool written[kOverlayRows][kColumns] = {};
    bool any = false;
    uint32_t wholeRows = 0;  // rows written from column 1 to 80 (grid row bits, as Record::freshRows)
    bool cursorOwed = false;
    int cursorRow = 1, cursorColumn = 1;

    void Put(int row, int column, std::string_view text, uint8_t attr) {
        CopyGlyphs(cells[row - kStatusTop] + (column - 1), text.data(), text.size(), attr);
        Wrote(row, column, text.size());
    }
    void PutRow(int row, const Cell (&row80)[kColumns]) {
        std::memcpy(cells[row - kStatusTop], row80, sizeof row80);
        Wrote(row, 1, kColumns);
    }
    // n cells from the column on were written, and the cursor stands behind them (at most column 80).
    void Wrote(int row, int column, size_t n) {
        std::memset(written[row - kStatusTop] + (column - 1), 1, n);
        any = any || n > 0;
        if (column == 1 && n == size_t(kColumns)) wholeRows |= 1u << (row - 1);
        cursorOwed = true;
        cursorRow = row;
        cursorColumn = std::min(column + int(n), kColumns);
    }
    // The rows from..to blanked by a clear: what the overlay held there no longer shows.
    void Drop(int from, int to) {
        for (int r = std::max(from, kStatusTop); r <= to; ++r) {
            std::memset(written[r - kStatusTop], 0, kColumns);
            wholeRows &= ~(1u << (r - 1));
        }
        any = wholeRows != 0 || std::memchr(written, 1, sizeof written) != nullptr;
    }
    // Each stretch of written cells, in order.
    template <typename Lay>
    void Stretches(Lay lay) const {
        for (int r = 0; r < kOverlayRows; ++r)
            for (int c = 0; c < kColumns;) {
                if (!written[r][c]) {
                    ++c;
                    continue;
                }
                int end = c;
                while (end < kColumns && written[r][end]) ++end;
                lay(kStatusTop + r, c + 1, cells[r] + c, end - c);
                c = end;
            }
    }
    void Forget() {
        if (any) std::memset(written, 0, sizeof written);
        any = false;
        wholeRows = 0;
    }
};

Overlay overlay;

bool Watched() { return LocalTerminalActive() || ConsoleAttached() || record.watchedAnyway; }

// One change's header into the record, in one append.
template <size_t kSize>
void AppendHeader(const uint8_t (&header)[kSize]) {
    record.ops.append(reinterpret_cast<const char*>(header), kSize);
}

static_assert(sizeof(Cell) == 2, "a cell is recorded as its two bytes");

void StartRecord() {
    record.ops.clear();
    record.now.attr = S().attr;
    record.now.top = S().windowTop;
    record.now.bottom = S().windowBottom;
    record.now.parser = parser;
    record.savedKnown = true;
    record.cursorBound = S().row;
    record.savedBound = S().savedRow;
    record.Clear(0, record.now);
    overlay.Forget();
    overlay.cursorOwed = false;
}

// The grid told everything recorded, in order, and then the overlay.
void BuildGrid() {
    if (record.ops.empty() && !overlay.any && !overlay.cursorOwed) return;
    const std::string& ops = record.ops;
    const auto byteAt = [&](size_t at) { return uint8_t(ops[at]); };
    for (size_t at = 0; at < ops.size();) {
        switch (Op(byteAt(at++))) {
        case kOpWrite: {
            uint32_t size;
            std::memcpy(&size, ops.data() + at, sizeof size);
            at += sizeof size;
            WriteNow(std::string_view(ops).substr(at, size), false);
            at += size;
            break;
        }
        case kOpPutAt: {
            const size_t size = byteAt(at + 3);
            PutAtNow(byteAt(at), byteAt(at + 1), std::string_view(ops).substr(at + 4, size), byteAt(at + 2));
            at += 4 + size;
            break;
        }
        case kOpCells: {
            const size_t size = byteAt(at + 2) * sizeof(Cell);
            std::memcpy(S().cells[byteAt(at) - 1] + (byteAt(at + 1) - 1), ops.data() + at + 3, size);
            at += 3 + size;
            break;
        }
        case kOpCursor: SetCursorNow(byteAt(at), byteAt(at + 1)), at += 2; break;
        case kOpWindow: SetWindowNow(byteAt(at), byteAt(at + 1)), at += 2; break;
        case kOpColor: SetColorNow(byteAt(at++)); break;
        case kOpClearWindow: ClearWindowNow(); break;
        case kOpClearScreen: ClearScreenNow(); break;
        case kOpNewLine: NewLineNow(); break;
        }
    }
    overlay.Stretches([](int row, int column, const Cell* cells, int n) {
        std::memcpy(S().cells[row - 1] + (column - 1), cells, size_t(n) * sizeof(Cell));
    });
    if (overlay.cursorOwed) SetCursorNow(overlay.cursorRow, overlay.cursorColumn);
    StartRecord();
}

// Whether the change is to be recorded; if not, the grid is up to date for it.
bool Recording() {
    if (!Watched()) return true;
    BuildGrid();
    return false;
}

// After each recorded change: the record dropped up to the last clear once nothing depends on what came
// before it, the grid built once the record has grown past its limit.
void Recorded() {
    Record& r = record;
    if (r.clear > 0 && (r.freshRows | overlay.wholeRows) == kAllRows && (r.freshCursor || overlay.cursorOwed) &&
        r.freshSaved) {
        r.ops.erase(0, r.clear);
        r.clear = 0;
        S().attr = r.atClear.attr;
        S().windowTop = r.atClear.top;
        S().windowBottom = r.atClear.bottom;
        parser = r.atClear.parser;
    }
    if (r.ops.size() > kRecordLimit) BuildGrid();
}

void RecordCursor(int row, int column) {
    const uint8_t header[] = {kOpCursor, uint8_t(row), uint8_t(column)};
    AppendHeader(header);
    record.freshCursor = true;
    record.cursorBound = row;
}

// Before a change at the cursor: the cursor the overlay's last write left goes into the record, and so
// does the overlay if the change could reach its rows.
void BeforeTextAtCursor() {
    if (overlay.cursorOwed) {
        RecordCursor(overlay.cursorRow, overlay.cursorColumn);
        overlay.cursorOwed = false;
    }
    if (!overlay.any || record.TextMissesStatusRows()) return;
    overlay.Stretches([](int row, int column, const Cell* cells, int n) {
        const uint8_t header[] = {kOpCells, uint8_t(row), uint8_t(column), uint8_t(n)};
        AppendHeader(header);
        record.ops.append(reinterpret_cast<const char*>(cells), size_t(n) * sizeof(Cell));
        if (column == 1 && n == kColumns) record.freshRows |= 1u << (row - 1);
    });
    overlay.Forget();
}

// The written bytes' sequences, for the record.
struct SequenceWatcher {
    size_t opAt;
    const Cheap& beforeOp;
    void Other() {
        record.TextAtCursor();
        record.TextMoves();
    }
    void Csi(const CsiParams& p, char final) { record.Sequence(p, final, opAt, beforeOp); }
};

}  // namespace

void LocalWrite(std::string_view bytes) {
    if (!Recording()) return WriteNow(bytes, true);
    BeforeTextAtCursor();
    const size_t at = record.ops.size();
    uint8_t header[1 + sizeof(uint32_t)] = {kOpWrite};
    const uint32_t size = uint32_t(bytes.size());
    std::memcpy(header + 1, &size, sizeof size);
    AppendHeader(header);
    record.ops.append(bytes);
    const Cheap before = record.now;
    SequenceWatcher watcher{at, before};
    record.now.parser.FeedSequences(bytes, watcher);
    Recorded();
}

std::string_view LocalPendingSequence() {
    BuildGrid();
    return parser.Pending();
}

void LocalPutAt(int row, int column, std::string_view text, uint8_t attr) {
    if (row < 1 || row > kRows) return;
    column = ClampInt(column, 1, kColumns);
    text = text.substr(0, size_t(kColumns - column + 1));
    if (!Recording()) return PutAtNow(row, column, text, attr);
    record.cursorBound = row;
    if (row >= kStatusTop) {
        overlay.Put(row, column, text, attr);
        return Recorded();
    }
    overlay.cursorOwed = false;
    const uint8_t header[] = {kOpPutAt, uint8_t(row), uint8_t(column), attr, uint8_t(text.size())};
    AppendHeader(header);
    record.ops.append(text);
    if (column == 1 && text.size() == size_t(kColumns)) record.freshRows |= 1u << (row - 1);
    record.freshCursor = true;
    Recorded();
}

void LocalPutRow(int row, const Cell (&cells)[kColumns]) {
    if (row < 1 || row > kRows) return;
    if (row < kStatusTop || !Recording()) {  // not the status line's: made at once
        BuildGrid();
        std::memcpy(S().cells[row - 1], cells, sizeof cells);
        SetCursorNow(row, kColumns);
        return StartRecord();
    }
    record.cursorBound = row;
    overlay.PutRow(row, cells);
    Recorded();
}

std::string_view BlankRow() {
    static const std::string blanks(kColumns, ' ');
    return blanks;
}

void LocalSetCursor(int row, int column) {
    row = ClampInt(row, 1, kRows);
    column = ClampInt(column, 1, kColumns);
    if (!Recording()) return SetCursorNow(row, column);
    overlay.cursorOwed = false;
    RecordCursor(row, column);
    Recorded();
}

void LocalSetWindow(int top, int bottom) {
    top = ClampInt(top, 1, kRows);
    bottom = ClampInt(bottom, top, kRows);
    if (!Recording()) return SetWindowNow(top, bottom);
    if (top == record.now.top && bottom == record.now.bottom) return;
    const uint8_t header[] = {kOpWindow, uint8_t(top), uint8_t(bottom)};
    AppendHeader(header);
    record.now.top = top;
    record.now.bottom = bottom;
    Recorded();
}

void LocalSetColor(uint8_t attr) {
    if (!Recording()) return SetColorNow(attr);
    if (attr == record.now.attr) return;
    const uint8_t header[] = {kOpColor, attr};
    AppendHeader(header);
    record.now.attr = attr;
    Recorded();
}

uint8_t ColorAttribute(int foreground, int background) {
    int attribute = (background & 15) * 16 + (foreground & 15);
    if (foreground & 16) attribute += 128;
    return uint8_t(attribute);
}

void LocalClearWindow() {
    if (!Recording()) return ClearWindowNow();
    overlay.Drop(record.now.top, record.now.bottom);
    overlay.cursorOwed = false;
    record.Clear(record.ops.size(), record.now);
    record.ops += char(kOpClearWindow);
    record.freshRows = record.WindowRows();
    record.freshCursor = true;
    record.cursorBound = record.now.top;
    Recorded();
}

void LocalClearScreen() {
    if (!Recording()) return ClearScreenNow();
    overlay.Drop(1, kRows);
    overlay.cursorOwed = false;
    record.Clear(record.ops.size(), record.now);
    record.ops += char(kOpClearScreen);
    record.freshRows = kAllRows;
    record.freshCursor = true;
    record.cursorBound = 1;
    Recorded();
}

void LocalNewLine() {
    if (!Recording()) return NewLineNow();
    BeforeTextAtCursor();
    record.ops += char(kOpNewLine);
    record.TextAtCursor();
    record.TextMoves();
    Recorded();
}

void LocalBackspace(int16_t& row, int16_t& column) {
    BuildGrid();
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
    ++changes;
    localScreen = LocalScreen{};
    parser.Reset();
    StartRecord();
}

uint64_t LocalScreenChanges() { return changes; }

const LocalScreen& LocalScreenNow() {
    BuildGrid();
    return localScreen;
}

LocalScreen& LocalScreenToChange() {
    BuildGrid();
    return S();
}

const Cell (*LocalStatusRowsIfKnown())[80] {
    if (!Recording()) return localScreen.cells + (kStatusTop - 1);
    const uint32_t both = kAllRows & ~((1u << (kStatusTop - 1)) - 1);
    return (overlay.wholeRows & both) == both ? overlay.cells : nullptr;
}

void BringLocalScreenUpToDate() { BuildGrid(); }

void KeepLocalScreenUpToDate(bool always) {
    BuildGrid();
    record.watchedAnyway = always;
}

std::string LocalRowText(int row) {
    std::string text(kColumns, ' ');
    if (row < 1 || row > kRows) return text;
    BuildGrid();
    for (int c = 0; c < kColumns; ++c) text[size_t(c)] = char(S().cells[row - 1][c].ch);
    return text;
}

void LocalRefresh() {
    if (Watched()) BuildGrid();
    LocalTerminalDraw();
}
