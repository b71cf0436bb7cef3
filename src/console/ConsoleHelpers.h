// Small services on the local console, the timer and the file system.
#pragma once

#include <cstdint>
#include <string>

// Each character of text as an 8 x 8 block of cells, the first block's top-left at (row, column); a set
// bit of the glyph writes the pixel character (first byte of pixelText, or 219 when it is empty) with
// the attribute. The cursor is left on the banner.
void BigBanner(const std::string& text, const std::string& pixelText, int row, int column, uint8_t attribute);
// Erase the cell left of the local cursor (or the last column of the row above); returns its 1-based
// position in row and column.
void LocalBackspace(int16_t& row, int16_t& column);
// background x 16 + foreground (each AND 15), plus 128 when foreground has the 16 bit set.
uint8_t ColorAttribute(int foreground, int background);
// count x 18 ticks of 1/18.2 s, slept on TheClock(); with keyEnds a local key ends the wait early and
// is consumed. The local screen is refreshed first, so the sysop sees what the wait is for.
void WaitSeconds(int count, bool keyEnds = false);
// -1 when the file is there (DosFileExists) and can be opened for reading, else 0; never asks anything.
// The name is taken as DOS would (its first 79 characters, letter case ignored); a folder is not a file.
int16_t FileExists(const std::string& name);
// The version of DOS this system stands in for: 5.0.
void DosVersion(int16_t& major, int16_t& minor);

// The 8 x 8 glyph of a character 0..127 (rows top to bottom, top bit leftmost); codes above are blank.
const uint8_t* Glyph8x8(uint8_t ch);
