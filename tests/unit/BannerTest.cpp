// The block-letter banner: the font's cells, letters side by side, the screen's edge.
#include <gtest/gtest.h>

#include "console/Banner.h"
#include "console/LocalScreen.h"

namespace {

// The local screen is shared by the whole process, so each test starts from a reset one and resets
// it again afterwards.
struct BannerTest : ::testing::Test {
    void SetUp() override {
        ResetLocalScreen();
        // Dots with attribute 7 rather than blanks, so that a cell the banner skips can be told
        // from one it overwrites with a space.
        for (int r = 1; r <= 25; ++r) LocalPutAt(r, 1, std::string(80, '.'), 0x07);
        LocalSetCursor(1, 1);
    }
    void TearDown() override { ResetLocalScreen(); }
    // The banner area as text, '.' where the cell was left alone.
    static std::string Area(int row, int column, int rows, int columns) {
        std::string out;
        // Rows and columns count from 1 as on the screen, while substr counts from 0.
        for (int r = row; r < row + rows; ++r) out += LocalRowText(r).substr(size_t(column - 1), size_t(columns)) + "\n";
        return out;
    }
};

TEST_F(BannerTest, BigBannerDrawsTheFontsLetterInBlocks) {
    BigBanner("E", "", 8, 20, ColorAttribute(12, 0));
    const std::string B = "\xDB";
    std::string expected;
    for (const char* line : {"#######.", ".##...#.", ".##.#...", ".####...", ".##.#...", ".##...#.", "#######.",
                             "........"}) {
        for (const char* p = line; *p; ++p) expected += *p == '#' ? B : ".";
        expected += "\n";
    }
    EXPECT_EQ(Area(8, 20, 8, 8), expected);
    // The cells array counts from 0: row 8, column 20 is cells[7][19].
    EXPECT_EQ(LocalScreenNow().cells[7][19].attr, 12);   // a pixel
    EXPECT_EQ(LocalScreenNow().cells[8][19].attr, 7);    // a clear bit keeps the cell
    EXPECT_EQ(LocalRowText(7), std::string(80, '.'));
    EXPECT_EQ(LocalRowText(16), std::string(80, '.'));
    // The glyph's eighth line is empty, so the last pixel is in its seventh: row 8 + 6 = 14,
    // column 20 + 6 = 26.
    EXPECT_EQ(LocalScreenNow().row, 14);  // the cursor stays on the last pixel
    EXPECT_EQ(LocalScreenNow().column, 26);
}

TEST_F(BannerTest, BigBannerPlacesCharactersSideBySideWithThePixelText) {
    BigBanner("-_", "*x", 1, 1, 0x1F);
    // Each character takes 8 columns, so the underscore starts at column 9. Both are drawn with
    // '*', the first character of the pixel text; the 'x' appears nowhere.
    EXPECT_EQ(Area(1, 1, 8, 17), std::string(17, '.') + "\n" + std::string(17, '.') + "\n" +
                                     std::string(17, '.') + "\n" + "******...........\n" +
                                     std::string(17, '.') + "\n" + std::string(17, '.') + "\n" +
                                     std::string(17, '.') + "\n" + "........********.\n");
    EXPECT_EQ(LocalScreenNow().cells[3][0].attr, 0x1F);
}

TEST_F(BannerTest, BigBannerCutsAtTheScreenEdgeAndDrawsNothingForNoText) {
    BigBanner("ERROR!", "", 8, 75, 12);
    // From column 75 only 6 columns are left, so 6 of the E's 7 top pixels show.
    EXPECT_EQ(LocalRowText(8), std::string(74, '.') + std::string(6, '\xDB'));
    // The E's second line has a pixel at offset 6, which would be column 81; it is dropped and
    // does not wrap to the next row.
    EXPECT_EQ(LocalRowText(9), std::string(75, '.') + "\xDB\xDB...");
    EXPECT_EQ(LocalRowText(16), std::string(80, '.'));

    // Refills the screen with dots; it also homes the cursor, so the cursor is placed after it.
    SetUp();
    LocalSetCursor(3, 4);
    BigBanner("", "", 8, 20, 12);
    for (int r = 1; r <= 25; ++r) ASSERT_EQ(LocalRowText(r), std::string(80, '.'));
    // The cursor is still at 3,4, not moved to the banner's 8,20.
    EXPECT_EQ(LocalScreenNow().row, 3);
    EXPECT_EQ(LocalScreenNow().column, 4);
}

}  // namespace
