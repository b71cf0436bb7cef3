// The CP437 table: the PC glyphs of the control codes, a byte for every character, and UTF-8.
#include <gtest/gtest.h>

#include <iconv.h>

#include "base/Cp437.h"

TEST(Cp437Test, BytesShowTheirPcGlyphs) {
    struct Case {
        uint8_t byte;
        char32_t ch;
    } cases[] = {
        {0x01, 0x263A}, {0x03, 0x2665}, {0x0D, 0x266A}, {0x10, 0x25BA}, {0x14, 0x00B6}, {0x18, 0x2191},
        {0x19, 0x2193}, {0x1A, 0x2192}, {0x1B, 0x2190}, {0x1F, 0x25BC}, {'A', 'A'},     {0x7F, 0x2302},
        {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF},
        {0xE3, 0x03C0}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0}, {0x00, 0x0020},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.ch) << int(c.byte);
}

TEST(Cp437Test, EveryByteComesBackFromItsCharacter) {
    for (int b = 1; b < 256; ++b) EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(uint8_t(b))), b) << b;
    EXPECT_EQ(UnicodeToCp437(U' '), 32);
    EXPECT_EQ(UnicodeToCp437(0x4E2D), -1);
    EXPECT_EQ(UnicodeToCp437(0x00F8), -1);
}

TEST(Cp437Test, Utf8) {
    EXPECT_EQ(Utf8(U'A'), "A");
    EXPECT_EQ(Utf8(0x00E9), "\xC3\xA9");
    EXPECT_EQ(Utf8(0x263A), "\xE2\x98\xBA");
    EXPECT_EQ(Utf8(0x1F600), "\xF0\x9F\x98\x80");
}

// The whole table against the C library's own code page 437 for every code it treats as text, and
// against the PC's pictures for the codes it treats as controls (1 to 31 and 127); then back again.
TEST(Cp437Test, AllCodesBothWaysAgainstTheCLibrary) {
    const char32_t pictures[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                   0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                   0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                   0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    iconv_t fromCp437 = iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(fromCp437, iconv_t(-1));
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        char32_t expected = 0;
        if (b < 32) {
            expected = pictures[b];
        } else if (b == 127) {
            expected = 0x2302;
        } else {
            char in = char(b);
            char32_t out = 0;
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(&out);
            size_t inLeft = 1, outLeft = sizeof out;
            ASSERT_NE(iconv(fromCp437, &inPtr, &inLeft, &outPtr, &outLeft), size_t(-1));
            expected = out;
        }
        EXPECT_EQ(Cp437ToUnicode(uint8_t(b)), expected);
        // Byte 0 shows a blank, as 32 does; the blank comes back as 32.
        EXPECT_EQ(UnicodeToCp437(expected), b == 0 ? 32 : b);
    }
    iconv_close(fromCp437);
}
