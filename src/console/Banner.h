// The block-letter banner of the error screens: text drawn on the sysop's screen in the PC's 8 x 8 font,
// one cell a pixel.
#pragma once

#include <cstdint>
#include <string>

// Each character of text as an 8 x 8 block of cells, the first block's top-left at (row, column); a set
// bit of the glyph writes the pixel character (first byte of pixelText, or 219 when it is empty) with
// the attribute. The cursor is left on the banner.
void BigBanner(const std::string& text, const std::string& pixelText, int row, int column, uint8_t attribute);

// The 8 x 8 glyph of a character 0..127 (rows top to bottom, top bit leftmost); codes above are blank.
const uint8_t* Glyph8x8(uint8_t ch);
