// The block-letter banner: each glyph of the 8 x 8 font written into the grid's cells, a pixel a cell.
#include "console/Banner.h"

#include "console/LocalScreen.h"

namespace {

constexpr uint8_t kFullBlock = 219;

}  // namespace

void BigBanner(const std::string& text, const std::string& pixelText, int row, int column, uint8_t attribute) {
    uint8_t pixel = pixelText.empty() ? kFullBlock : uint8_t(pixelText[0]);
    LocalScreen& screen = LocalScreenToChange();
    for (int line = 0; line < 8; ++line) {
        int r = row + line;
        for (size_t i = 0; i < text.size(); ++i) {
            uint8_t bits = Glyph8x8(uint8_t(text[i]))[line];
            for (int bit = 0; bit < 8; ++bit) {
                if (!(bits & (0x80 >> bit))) continue;
                int c = column + int(i) * 8 + bit;
                // Pixels that fall off the screen are not drawn (a PC would write them somewhere odd).
                if (r < 1 || r > 25 || c < 1 || c > 80) continue;
                screen.cells[r - 1][c - 1] = Cell{pixel, attribute};
                screen.row = r;
                screen.column = c;
            }
        }
    }
}
