// Code page 437 and Unicode: the glyph each byte shows on a PC screen (codes 1 to 31 and 127 included).
#pragma once

#include <cstdint>
#include <string>

char32_t Cp437ToUnicode(uint8_t byte);
// The CP437 byte showing this character, or -1 when it has none.
int UnicodeToCp437(char32_t ch);
// UTF-8 of one character.
std::string Utf8(char32_t ch);
