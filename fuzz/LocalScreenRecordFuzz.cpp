// The local screen kept while nobody sees it. Input: a run of changes, each a byte that picks one (a
// write of the bytes after it, a put-at, a row put whole, a cursor, a window, a colour, the clears, a new
// line, a backspace, a page's clear) and the bytes it takes. The run is made twice: once with the grid
// kept up to date on every change, once recorded and built only at the end. Both must leave the same
// cells, cursor, attribute, window, saved cursor and pending sequence.
#include <cstring>
#include <string>

#include "FuzzSupport.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Next() { return at < size ? data[at++] : 0; }
    std::string_view Bytes(size_t n) {
        n = std::min(n, size - at);
        std::string_view bytes(reinterpret_cast<const char*>(data) + at, n);
        at += n;
        return bytes;
    }
};

void Run(const uint8_t* data, size_t size) {
    Input in{data, size};
    while (in.More()) {
        switch (in.Next() % 12) {
            case 0: {
                const size_t n = 1 + in.Next() % 48;
                LocalWrite(in.Bytes(n));
                break;
            }
            case 1: {
                const int row = 1 + in.Next() % 25, column = 1 + in.Next() % 80;
                const uint8_t attr = in.Next();
                LocalPutAt(row, column, in.Bytes(1 + in.Next() % 40), attr);
                break;
            }
            case 2: {
                Cell cells[80];
                const uint8_t ch = in.Next(), attr = in.Next();
                for (Cell& cell : cells) cell = {ch, attr};
                LocalPutRow(1 + in.Next() % 25, cells);
                break;
            }
            case 3: {
                const int row = 1 + in.Next() % 25;
                LocalSetCursor(row, 1 + in.Next() % 80);
                break;
            }
            case 4: {
                const int top = 1 + in.Next() % 25;
                LocalSetWindow(top, 1 + in.Next() % 25);
                break;
            }
            case 5: LocalSetColor(in.Next()); break;
            case 6: LocalClearWindow(); break;
            case 7: LocalClearScreen(); break;
            case 8: LocalNewLine(); break;
            case 9: {
                int16_t row = 0, column = 0;
                LocalBackspace(row, column);
                break;
            }
            case 10: LocalShowCursor((in.Next() & 1) != 0); break;
            default:
                // A page's clear, as the door makes it: the text window cleared, the status rows blanked.
                LocalSetCursor(1, 1);
                LocalWrite("\x1b[0;37;40m\x1b[2J\x1b[H");
                LocalSetWindow(1, 25);
                LocalPutAt(24, 1, BlankRow(), 0x70);
                LocalPutAt(25, 1, BlankRow(), 0x70);
                LocalSetWindow(1, 23);
                LocalSetCursor(1, 1);
                break;
        }
    }
}

struct Seen {
    LocalScreen screen;
    std::string pending;
};

Seen RunKept(bool kept, const uint8_t* data, size_t size) {
    ResetLocalScreen();
    KeepLocalScreenUpToDate(kept);
    Run(data, size);
    Seen seen{LocalScreenNow(), std::string(LocalPendingSequence())};
    KeepLocalScreenUpToDate(false);
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Seen kept = RunKept(true, data, size);
    const Seen recorded = RunKept(false, data, size);
    const LocalScreen& a = kept.screen;
    const LocalScreen& b = recorded.screen;
    FUZZ_CHECK(std::memcmp(a.cells, b.cells, sizeof a.cells) == 0);
    FUZZ_CHECK(a.row == b.row && a.column == b.column && a.attr == b.attr);
    FUZZ_CHECK(a.windowTop == b.windowTop && a.windowBottom == b.windowBottom);
    FUZZ_CHECK(a.cursorVisible == b.cursorVisible);
    FUZZ_CHECK(a.savedRow == b.savedRow && a.savedColumn == b.savedColumn);
    FUZZ_CHECK(kept.pending == recorded.pending);
    return 0;
}
