// The highlight-code translation of the text output, and the local screen fed with what it makes.
// Input: a byte each for the foreground, the background and the switches (blink, no translation,
// colour), then the text.
#include <algorithm>

#include "FuzzSupport.h"
#include "terminal/ShowText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // A few colours beyond the 16 and the 8 as well: callers pass whatever they hold.
    const int foreground = data[0] % 20 - 2, background = data[1] % 12 - 2;
    const bool blink = data[2] & 1, raw = data[2] & 2;
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
    fuzz::Run run(0);
    session.dropFile.colorOn = (data[2] & 4) == 0;

    ShownText shown = TranslateHighlights(text, foreground, background, blink ? 1 : 0, raw);
    FUZZ_CHECK(shown.plain.size() <= text.size());
    if (!raw) {
        // Pairs are translated until none is left, and the colour sequences hold no marker of their own.
        for (char marker : std::string("~`@^|{}"))
            FUZZ_CHECK(std::count(shown.coloured.begin(), shown.coloured.end(), marker) <= 1);
    }
    LocalWrite(shown.coloured);
    FUZZ_CHECK(LocalScreenNow().row >= 1 && LocalScreenNow().row <= 25 && LocalScreenNow().column >= 1 && LocalScreenNow().column <= 80);
    return 0;
}
