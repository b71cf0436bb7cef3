// The local screen's ANSI interpreter. Input: the text window's top and bottom rows, the cursor's row
// and column, the size of the pieces the rest is written in (so that sequences are cut across writes),
// then the bytes. After every piece the cursor must stand on the grid and the window where it was.
#include <algorithm>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    ResetLocalScreen();
    LocalSetWindow(1 + data[0] % 25, 1 + data[1] % 25);
    LocalSetCursor(1 + data[2] % 25, 1 + data[3] % 80);
    const size_t piece = 1 + data[4] % 16;
    const int top = LocalScreenNow().windowTop, bottom = LocalScreenNow().windowBottom;
    for (size_t at = 5; at < size; at += piece) {
        LocalWrite(std::string(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at)));
        FUZZ_CHECK(LocalScreenNow().row >= 1 && LocalScreenNow().row <= 25);
        FUZZ_CHECK(LocalScreenNow().column >= 1 && LocalScreenNow().column <= 80);
        FUZZ_CHECK(LocalScreenNow().windowTop == top && LocalScreenNow().windowBottom == bottom);
        // An unfinished sequence is kept only as long as a sequence can be; garbage does not pile up.
        FUZZ_CHECK(LocalPendingSequence().size() <= 64);
    }
    return 0;
}
