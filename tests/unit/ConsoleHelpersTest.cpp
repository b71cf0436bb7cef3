// The console helpers: block-letter banner cells, the local backspace, attributes, the tick-counted
// wait on a fake clock, and the quiet file test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FakeClock.h"
#include "base/Keys.h"
#include "console/ConsoleHelpers.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminal.h"

namespace {

// Each test starts on a screen full of dots in attribute 7 with the cursor at 1,1, so a cell that
// was drawn and a cell that was left alone can be told apart by both character and colour.
struct ConsoleHelpersTest : ::testing::Test {
    void SetUp() override {
        ResetLocalScreen();
        for (int r = 1; r <= 25; ++r) LocalPutAt(r, 1, std::string(80, '.'), 0x07);
        LocalSetCursor(1, 1);
    }
    void TearDown() override {
        ResetLocalScreen();
        // The queue of local keys is emptied here, since a key left over from one test would
        // otherwise be the first one read by the next.
        while (!ReadLocalKey().empty()) {
        }
    }
    // The banner area as text, '.' where the cell was left alone.
    static std::string Area(int row, int column, int rows, int columns) {
        std::string out;
        for (int r = row; r < row + rows; ++r) out += LocalRowText(r).substr(size_t(column - 1), size_t(columns)) + "\n";
        // Rows and columns count from 1 as on the screen, while substr counts from 0, hence column
        // - 1. Each row ends in a line feed, so a failed comparison prints as a picture.
        return out;
    }
};

TEST_F(ConsoleHelpersTest, BigBannerDrawsTheFontsLetterInBlocks) {
    BigBanner("E", "", 8, 20, ColorAttribute(12, 0));
    const std::string B = "\xDB";
    std::string expected;
    // The letter takes eight rows of eight cells, with # for a set bit. The blank last row and
    // last column are part of the cell, so the dots there must survive.
    for (const char* line : {"#######.", ".##...#.", ".##.#...", ".####...", ".##.#...", ".##...#.", "#######.",
                             "........"}) {
        for (const char* p = line; *p; ++p) expected += *p == '#' ? B : ".";
        expected += "\n";
    }
    EXPECT_EQ(Area(8, 20, 8, 8), expected);
    // The cell array counts from 0: [7][19] is row 8, column 20, the banner's top left corner.
    EXPECT_EQ(localScreen.cells[7][19].attr, 12);   // a pixel
    EXPECT_EQ(localScreen.cells[8][19].attr, 7);    // a clear bit keeps the cell
    EXPECT_EQ(LocalRowText(7), std::string(80, '.'));
    EXPECT_EQ(LocalRowText(16), std::string(80, '.'));
    // The last set bit is the seventh in the seventh row of the letter: row 8 + 6 = 14, column 20
    // + 6 = 26. The blank eighth row doesn't move the cursor.
    EXPECT_EQ(localScreen.row, 14);  // the cursor stays on the last pixel
    EXPECT_EQ(localScreen.column, 26);
}

TEST_F(ConsoleHelpersTest, BigBannerPlacesCharactersSideBySideWithThePixelText) {
    BigBanner("-_", "*x", 1, 1, 0x1F);
    // The second character starts eight columns after the first, at column 9, and the dash and the
    // underscore set bits in just one row each. Both are drawn with the * of the pixel text; its x
    // appears nowhere. Column 17 lies past both cells and stays a dot.
    EXPECT_EQ(Area(1, 1, 8, 17), std::string(17, '.') + "\n" + std::string(17, '.') + "\n" +
                                     std::string(17, '.') + "\n" + "******...........\n" +
                                     std::string(17, '.') + "\n" + std::string(17, '.') + "\n" +
                                     std::string(17, '.') + "\n" + "........********.\n");
    EXPECT_EQ(localScreen.cells[3][0].attr, 0x1F);
}

TEST_F(ConsoleHelpersTest, BigBannerCutsAtTheScreenEdgeAndDrawsNothingForNoText) {
    BigBanner("ERROR!", "", 8, 75, 12);
    // From column 75 only six columns remain, so the seven-bit top row of the E loses its last
    // bit. In the row below, bits at 76 and 77 show and the one at 81 is dropped. Nothing wraps to
    // the start of the next row, and the letters after the E fall wholly outside.
    EXPECT_EQ(LocalRowText(8), std::string(74, '.') + std::string(6, '\xDB'));
    EXPECT_EQ(LocalRowText(9), std::string(75, '.') + "\xDB\xDB...");
    EXPECT_EQ(LocalRowText(16), std::string(80, '.'));

    // SetUp is called again to wipe the first banner. The cursor then goes to a place no banner
    // would leave it, so that an empty text is seen to move nothing.
    SetUp();
    LocalSetCursor(3, 4);
    BigBanner("", "", 8, 20, 12);
    for (int r = 1; r <= 25; ++r) ASSERT_EQ(LocalRowText(r), std::string(80, '.'));
    EXPECT_EQ(localScreen.row, 3);
    EXPECT_EQ(localScreen.column, 4);
}

TEST_F(ConsoleHelpersTest, LocalBackspaceErasesTheCellBeforeTheCursor) {
    // From column 1 the step goes back to column 80 of the row above: 5,1 becomes 4,80. At 1,1
    // there is nowhere to go, so the cursor stays and the corner cell itself is blanked.
    struct Case {
        int row, column;
        int16_t outRow, outColumn;
    } cases[] = {{5, 1, 4, 80}, {5, 10, 5, 9}, {1, 2, 1, 1}, {1, 1, 1, 1}, {25, 80, 25, 79}};
    for (const Case& c : cases) {
        SetUp();
        // A visible character in an unusual colour is put where the erase should land, so the
        // checks can show that the character goes and the attribute remains.
        LocalPutAt(c.outRow, c.outColumn, "#", 0x4E);
        LocalSetCursor(c.row, c.column);
        int16_t row = 0, column = 0;
        LocalBackspace(row, column);
        EXPECT_EQ(row, c.outRow) << c.row << "," << c.column;
        EXPECT_EQ(column, c.outColumn) << c.row << "," << c.column;
        EXPECT_EQ(localScreen.cells[row - 1][column - 1].ch, ' ');
        EXPECT_EQ(localScreen.cells[row - 1][column - 1].attr, 0x4E);  // the colour stays
        EXPECT_EQ(localScreen.row, c.outRow);
        EXPECT_EQ(localScreen.column, c.outColumn);
    }
}

TEST(ColorAttributeTest, BackgroundTimes16PlusForegroundAndBlink) {
    // A foreground of 16 or more means blink, which adds 128: 28 on 1 is 128 + 1 * 16 + 12 = 156.
    // A background above 7 reaches the same top bit: 7 on 12 is 12 * 16 + 7 = 199.
    struct Case {
        int foreground, background, attribute;
    } cases[] = {{12, 0, 12}, {28, 1, 156}, {7, 12, 199}, {15, 7, 127}, {16, 0, 128}, {0, 4, 64}, {31, 7, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorAttribute(c.foreground, c.background), c.attribute) << c.foreground << "," << c.background;
}

TEST_F(ConsoleHelpersTest, WaitSecondsCountsEighteenTicksAUnit) {
    FakeClockScope fake;
    WaitSeconds(0);
    EXPECT_EQ(fake.clock.ms, 0);
    WaitSeconds(2);
    EXPECT_EQ(fake.clock.ms, 1978);  // 36 ticks of 1/18.2 s
    fake.clock.ms = 0;
    WaitSeconds(4);
    // Four units are 72 ticks, and 72 / 18.2 is 3.956 seconds, a little short of four real ones.
    EXPECT_EQ(fake.clock.ms, 3956);
}

TEST_F(ConsoleHelpersTest, WaitSecondsEndsOnALocalKeyOnlyWhenAsked) {
    FakeClockScope fake;
    PushLocalKey("a");
    WaitSeconds(2);
    EXPECT_EQ(fake.clock.ms, 1978);
    EXPECT_EQ(ReadLocalKey(), "a");  // an ordinary wait leaves the key for the input

    fake.clock.ms = 0;
    PushLocalKey(KeyText(PcKey::kF3));
    PushLocalKey("b");
    WaitSeconds(2, true);
    // The key was already waiting, so the wait ends before the fake clock moves at all.
    EXPECT_EQ(fake.clock.ms, 0);
    EXPECT_EQ(ReadLocalKey(), "b");  // the first key was consumed by the wait
    EXPECT_EQ(ReadLocalKey(), "");
}

struct FileExistsTest : ::testing::Test {
    std::string folder;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/fileexistsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
    }
    void Create(const std::string& path) { std::ofstream(path) << "x"; }
};

TEST_F(FileExistsTest, OpensReadableFilesQuietly) {
    Create(folder + "/sendform.txt");
    mkdir((folder + "/sub").c_str(), 0755);
    mkfifo((folder + "/pipe").c_str(), 0644);
    // The answer is -1 for yes and 0 for no. The last name is built with an explicit length of 2,
    // because a plain literal would end at its zero byte.
    struct Case {
        std::string name;
        int16_t answer;
    } cases[] = {
        {folder + "/sendform.txt", -1},
        {folder + "/SENDFORM.TXT", -1},  // DOS names ignore letter case
        {folder + "/missing.txt", 0},
        {folder + "/nofolder/sendform.txt", 0},
        {folder + "/sub", 0},   // a folder is no file
        {folder + "/pipe", -1}, // answers at once although nobody writes
        {"", 0},
        {std::string("\0x", 2), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.answer) << c.name;
}

TEST_F(FileExistsTest, ALongNameIsTriedAsItsFirst79Characters) {
    std::string name = folder + "/";
    // The padding depends on the length of the temporary folder's name, so that the whole path
    // comes to exactly 79 characters.
    name += std::string(79 - name.size(), 'a');
    ASSERT_EQ(name.size(), 79u);
    Create(name);
    // Both names have 100 characters. The first is cut back to the file just created; the second
    // differs in character 79, the last one kept, so it names another file and isn't found.
    EXPECT_EQ(FileExists(name + std::string(21, 'b')), -1);
    EXPECT_EQ(FileExists(name.substr(0, 78) + "b" + std::string(21, 'a')), 0);
}

}  // namespace
