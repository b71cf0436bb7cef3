// The local screen's ANSI console driver against the grid: colours, positioning, erasing, scrolling
// inside the text window, control bytes, sequences split across writes, the local backspace and the
// attribute of a colour pair.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "console/LocalScreen.h"

namespace {

// Drives the local screen's grid of 25 rows by 80 columns through LocalWrite, which interprets
// ANSI sequences, and through direct calls such as LocalPutAt, then reads cells, cursor and colour
// back with LocalScreenNow and LocalRowText. The screen is one shared state, so the fixture resets
// it before and after each test and sets the text window to rows 1 to 23, which leaves rows 24 and
// 25 for status. The record tests run the same steps twice, once with the grid kept up to date and
// once with it built when read, and compare the whole state.
struct LocalScreenTest : ::testing::Test {
    void SetUp() override {
        ResetLocalScreen();
        LocalSetWindow(1, 23);
    }
    void TearDown() override { ResetLocalScreen(); }

    // Rows and columns count from 1 here, as in the ANSI sequences, while the cell array counts
    // from 0: AttrAt(1, 1) reads cells[0][0].
    static uint8_t AttrAt(int row, int column) { return LocalScreenNow().cells[row - 1][column - 1].attr; }
    static std::string Text(int row, int column, size_t length) {
        return LocalRowText(row).substr(size_t(column - 1), length);
    }
    // Fills the status rows too, and in 0x70, so a test can tell an untouched cell by both its
    // letter and its colour. The current colour is not changed by these direct writes.
    static void FillScreen(char ch) {
        for (int r = 1; r <= 25; ++r) LocalPutAt(r, 1, std::string(80, ch), 0x70);
    }
    static void ExpectCursor(int row, int column) {
        EXPECT_EQ(LocalScreenNow().row, row);
        EXPECT_EQ(LocalScreenNow().column, column);
    }
};

TEST_F(LocalScreenTest, ColourSequencesGiveThePcAttribute) {
    // ANSI and the PC number red and blue the other way round: 31 is PC colour 4 and 34 is PC
    // colour 1. The background goes in the high digit, so 31 on 42 gives 0x24; bright adds 0x08
    // and blink adds 0x80, so bright blue on black is 0x09 and with blink 0x89.
    struct Case {
        const char* sequence;
        uint8_t attr;
    } cases[] = {
        {"\x1b[0;34;40m", 0x01},
        {"\x1b[1;34;40m", 0x09},
        {"\x1b[1;34;40m\x1b[5;34;40m", 0x89},  // bright kept, blink added
        {"\x1b[5;34;40m", 0x81},
        {"\x1b[0;31;42m", 0x24},
        {"\x1b[0;33;41m", 0x46},
        {"\x1b[0;35;46m", 0x35},
        {"\x1b[0;36;45m", 0x53},
        {"\x1b[1;32;43m", 0x6A},
        {"\x1b[1;37;44m", 0x1F},
        {"\x1b[0;30;47m", 0x70},
        {"\x1b[1;33;41m\x1b[0m", 0x07},
        {"\x1b[1;33;41m\x1b[m", 0x07},
        {"\x1b[1;36;40m\x1b[0;32;40m", 0x02},  // "0" drops the bright of the earlier sequence
    };
    for (const Case& c : cases) {
        // Bright and blink carry over from one sequence to the next unless a 0 comes between, so
        // without this reset a case would inherit the colour of the one before.
        ResetLocalScreen();
        LocalWrite(std::string(c.sequence) + "X");
        EXPECT_EQ(Text(1, 1, 2), "X ") << c.sequence + 1;
        EXPECT_EQ(AttrAt(1, 1), c.attr) << c.sequence + 1;
        ExpectCursor(1, 2);
    }
}

TEST_F(LocalScreenTest, PositioningIsOneBasedAndClampedToTheWindow) {
    // A missing parameter and a 0 both count as 1, and f and H act alike. Row 30, column 90 is
    // held to 23, 80, because the window ends at row 23.
    struct Case {
        const char* sequence;
        int row, column;
    } cases[] = {
        {"\x1b[5;10f", 5, 10}, {"\x1b[12;3H", 12, 3}, {"\x1b[H", 1, 1},      {"\x1b[;7H", 1, 7},
        {"\x1b[9H", 9, 1},     {"\x1b[30;90f", 23, 80}, {"\x1b[0;0f", 1, 1},
    };
    for (const Case& c : cases) {
        // No case expects 20, 20, so a sequence that is ignored cannot pass by chance.
        LocalSetCursor(20, 20);
        LocalWrite(c.sequence);
        ExpectCursor(c.row, c.column);
    }
    LocalWrite("\x1b[5;10fAB");
    EXPECT_EQ(Text(5, 9, 4), " AB ");
    ExpectCursor(5, 12);
}

TEST_F(LocalScreenTest, EraseScreenBlanksOnlyTheWindowAndHomesToItsCorner) {
    FillScreen('x');
    LocalSetCursor(10, 10);
    // Erased cells take the current colour, not the default: foreground 7 on background 1 is 0x17.
    // The cells outside the window keep the 0x70 they were filled with.
    LocalWrite("\x1b[0;37;44m\x1b[2J");
    for (int r = 1; r <= 23; ++r) ASSERT_EQ(LocalRowText(r), std::string(80, ' ')) << r;
    EXPECT_EQ(AttrAt(1, 1), 0x17);
    EXPECT_EQ(AttrAt(23, 80), 0x17);
    EXPECT_EQ(LocalRowText(24), std::string(80, 'x'));
    EXPECT_EQ(LocalRowText(25), std::string(80, 'x'));
    EXPECT_EQ(AttrAt(24, 1), 0x70);
    ExpectCursor(1, 1);

    FillScreen('x');
    // With a window that does not begin at row 1, the clear leaves the cursor at the window's own
    // corner, row 5. Rows 4 and 11, just outside it, show that neither edge is overstepped.
    LocalSetWindow(5, 10);
    LocalWrite("\x1b[2J");
    EXPECT_EQ(LocalRowText(4), std::string(80, 'x'));
    EXPECT_EQ(LocalRowText(5), std::string(80, ' '));
    EXPECT_EQ(LocalRowText(10), std::string(80, ' '));
    EXPECT_EQ(LocalRowText(11), std::string(80, 'x'));
    ExpectCursor(5, 1);
}

TEST_F(LocalScreenTest, EraseLineClearsFromTheCursorToColumn80) {
    for (const char* sequence : {"\x1b[0K", "\x1b[K"}) {
        FillScreen('x');
        LocalWrite(std::string("\x1b[3;40f\x1b[0;30;41m") + sequence);
        // The cursor's own cell is erased as well: columns 1 to 39 keep their x and 40 to 80 are
        // blank, 39 + 41 = 80. The cursor itself does not move.
        EXPECT_EQ(LocalRowText(3), std::string(39, 'x') + std::string(41, ' ')) << sequence + 1;
        EXPECT_EQ(AttrAt(3, 39), 0x70);
        EXPECT_EQ(AttrAt(3, 40), 0x40);
        EXPECT_EQ(AttrAt(3, 80), 0x40);
        EXPECT_EQ(LocalRowText(4), std::string(80, 'x'));
        ExpectCursor(3, 40);
    }
}

TEST_F(LocalScreenTest, LineEndsScrollTheWindowAndLeaveTheStatusRows) {
    LocalPutAt(1, 1, "first", 7);
    LocalPutAt(2, 1, "second", 7);
    LocalPutAt(23, 1, "last", 7);
    LocalPutAt(24, 1, "status one", 0x70);
    LocalPutAt(25, 1, "status two", 0x70);
    LocalSetCursor(23, 5);
    // The carriage return takes the cursor to column 1 and the line feed, on the window's last
    // row, scrolls rows 1 to 23 up by one: "first" is lost and "last" moves to row 22. Without the
    // return, "new" would begin at column 5.
    LocalWrite("\r\nnew");
    EXPECT_EQ(Text(1, 1, 7), "second ");
    EXPECT_EQ(Text(22, 1, 5), "last ");
    EXPECT_EQ(Text(23, 1, 4), "new ");
    EXPECT_EQ(Text(24, 1, 11), "status one ");
    EXPECT_EQ(Text(25, 1, 11), "status two ");
    EXPECT_EQ(AttrAt(24, 1), 0x70);
    ExpectCursor(23, 4);

    // A glyph in column 80 of the bottom row wraps, and the wrap scrolls too.
    LocalWrite("\x1b[23;79fABC");
    // A and B took columns 79 and 80 of row 23 and moved up with the scroll; C is the first glyph
    // of the fresh bottom row.
    EXPECT_EQ(Text(22, 79, 2), "AB");
    EXPECT_EQ(Text(23, 1, 2), "C ");
    EXPECT_EQ(Text(24, 1, 10), "status one");
    ExpectCursor(23, 2);

    // LocalNewLine is the same line end.
    LocalNewLine();
    // The cursor stood in column 2 and ends in column 1, so LocalNewLine includes the carriage
    // return, unlike a lone "\n", which keeps the column.
    EXPECT_EQ(Text(22, 1, 2), "C ");
    ExpectCursor(23, 1);
}

TEST_F(LocalScreenTest, AWideWindowScrollsTheWholeScreen) {
    // The window decides what scrolls: once it reaches row 25, the rows otherwise kept for status
    // move with the rest.
    LocalSetWindow(1, 25);
    LocalPutAt(25, 1, "bottom", 7);
    LocalSetCursor(25, 1);
    LocalWrite("\n");
    EXPECT_EQ(Text(24, 1, 6), "bottom");
    EXPECT_EQ(LocalRowText(25), std::string(80, ' '));
}

TEST_F(LocalScreenTest, ControlBytes) {
    // Each length is given because one case holds a NUL, where a plain C string would end. Tab
    // stops lie every eight columns, so a tab from column 2 goes to 9, B is written there and the
    // cursor ends at 10.
    struct Case {
        const char* bytes;
        size_t length;
        const char* row1;
        int row, column;
    } cases[] = {
        {"AB\bC", 4, "AC  ", 1, 3},
        {"\b\bA", 3, "A   ", 1, 2},         // backspace stops at column 1
        {"A\tB", 3, "A       B ", 1, 10},  // tab to column 9
        {"ABC\rX", 5, "XBC ", 1, 2},
        {"AB\nC", 4, "AB  ", 2, 4},         // line feed keeps the column
        {"A\0\aB", 4, "AB  ", 1, 3},        // NUL and BEL leave no mark
        {"\x18\x19\x1a\x01", 4, "\x18\x19\x1a\x01", 1, 5},  // other codes are PC glyphs
    };
    for (const Case& c : cases) {
        ResetLocalScreen();
        LocalSetWindow(1, 23);
        LocalWrite(std::string(c.bytes, c.length));
        EXPECT_EQ(Text(1, 1, strlen(c.row1)), c.row1) << c.row1;
        ExpectCursor(c.row, c.column);
    }
    LocalSetCursor(1, 78);
    // The next stop after column 78 would be 81, past the end of the row, so the cursor is held at
    // 80 and does not wrap.
    LocalWrite("\t");
    ExpectCursor(1, 80);
}

TEST_F(LocalScreenTest, CursorMovesAndSaveRestore) {
    // Each case starts from 10, 10, and a missing count means 1. Large counts stop at the window's
    // first or last row and at columns 1 and 80, and a move down never scrolls.
    struct Case {
        const char* sequence;
        int row, column;
    } cases[] = {
        {"\x1b[3A", 7, 10},  {"\x1b[A", 9, 10},   {"\x1b[B", 11, 10},  {"\x1b[99B", 23, 10},
        {"\x1b[99A", 1, 10}, {"\x1b[5C", 10, 15}, {"\x1b[99C", 10, 80}, {"\x1b[20D", 10, 1},
        {"\x1b[D", 10, 9},   {"\x1b[s\x1b[2;2H\x1b[u", 10, 10},
    };
    for (const Case& c : cases) {
        LocalSetCursor(10, 10);
        LocalWrite(c.sequence);
        ExpectCursor(c.row, c.column);
    }
}

TEST_F(LocalScreenTest, SequencesSplitAcrossWritesAndUnknownOnesLeaveNoText) {
    LocalWrite("\x1b[1;3");
    EXPECT_EQ(Text(1, 1, 3), "   ");
    // The parameters "1;3" and "4;40" join into 1;34;40, bright blue, so the bytes of an
    // unfinished sequence have to be kept between writes. This write in turn ends with a lone ESC,
    // whose rest comes in the next one.
    LocalWrite("4;40mZ\x1b");
    LocalWrite("[2;5HY");
    EXPECT_EQ(Text(1, 1, 2), "Z ");
    EXPECT_EQ(AttrAt(1, 1), 0x09);
    EXPECT_EQ(Text(2, 5, 2), "Y ");
    EXPECT_TRUE(LocalPendingSequence().empty());

    ResetLocalScreen();
    // None of these sequences puts a character on the grid. The 7 does not reverse C's colour, and
    // the 1J does not erase the letters before the cursor.
    LocalWrite("\x1b[6nA\x1b[?25lB\x1b[7mC\x1b[1JD");
    EXPECT_EQ(Text(1, 1, 5), "ABCD ");
    EXPECT_EQ(AttrAt(1, 3), 0x07);

    // An ESC that starts no sequence, or a sequence broken by a control byte, loses only itself.
    ResetLocalScreen();
    // Q and R go to columns 1 and 2, because only the ESC before them is dropped. The unfinished
    // "[1" vanishes, the carriage return that broke it still acts, and S is written over Q.
    LocalWrite("\x1bQR\x1b[1\rS");
    EXPECT_EQ(Text(1, 1, 3), "SR ");
}

// Long runs and whole sequences are taken in one step; the grid must be what the same bytes give one
// at a time.
TEST_F(LocalScreenTest, AWriteLeavesTheGridAsItsBytesOneAtATime) {
    const std::string params38(38, '1'), params39(39, '1');
    // The literal before "end" is split because a hex escape takes every hex digit after it, and
    // the e would join \xB0. The last text gives its length, 24, to carry the NUL inside it.
    const std::string texts[] = {
        std::string(200, 'x') + "\r\n" + std::string(79, 'y') + "\x01\x02\xDB\xB0" "end",
        "\x1b[1;33;44mYellow\x1b[0m grey \x1b[5;31mblink\x1b[12;70Hwraps past column eighty",
        "\x1b[" + params38 + "mA\x1b[" + params39 + "mB\x1b[?25lC\x1b[\x1b[2;2HD\x1b[1\rE",
        std::string("\x1b[2J\tTab\bBS\aBell\0NUL\x1bQ\x7F\xFF", 24) + std::string(1000, 'z'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        ResetLocalScreen();
        LocalSetWindow(1, 23);
        // One byte at a time cuts every sequence at every possible place, so this run leans wholly
        // on the pending bytes.
        for (char c : text) LocalWrite(std::string_view(&c, 1));
        // The grid and the pending bytes are copied here, since the reset below and the second run
        // change the shared state.
        const LocalScreen byteByByte = LocalScreenNow();
        const std::string pendingByteByByte(LocalPendingSequence());
        ResetLocalScreen();
        LocalSetWindow(1, 23);
        LocalWrite(text);
        auto row = [](const LocalScreen& screen, int r) {
            std::string cells;
            for (const Cell& cell : screen.cells[r - 1]) cells += {char(cell.ch), char(cell.attr)};
            return cells;
        };
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(LocalScreenNow(), r), row(byteByByte, r)) << "row " << r;
        EXPECT_EQ(LocalScreenNow().row, byteByByte.row);
        EXPECT_EQ(LocalScreenNow().column, byteByByte.column);
        EXPECT_EQ(LocalScreenNow().attr, byteByByte.attr);
        EXPECT_EQ(LocalPendingSequence(), pendingByteByByte);
    }
}

TEST_F(LocalScreenTest, DirectWritesAreNotInterpretedAndStopAtColumn80) {
    // Six of the bytes, ESC among them, fill columns 75 to 80 as glyphs. The remaining "Z12" is
    // dropped instead of wrapping to row 25, and the cursor stays at column 80.
    LocalPutAt(24, 75, "\x1b[2JXYZ12", 0x70);
    EXPECT_EQ(Text(24, 74, 7), " \x1b[2JXY");
    EXPECT_EQ(AttrAt(24, 80), 0x70);
    EXPECT_EQ(LocalRowText(25), std::string(80, ' '));
    ExpectCursor(24, 80);
    LocalPutAt(25, 1, "abc", 0x4E);
    ExpectCursor(25, 4);
    EXPECT_EQ(AttrAt(25, 3), 0x4E);
    // The colour passed to LocalPutAt is for its own cells only; what LocalWrite prints next still
    // uses the current colour.
    EXPECT_EQ(LocalScreenNow().attr, 7);
}

TEST_F(LocalScreenTest, ClearScreenBlanksAllRowsInTheCurrentColour) {
    FillScreen('x');
    LocalSetColor(0x1E);
    LocalSetCursor(9, 9);
    // Unlike the 2J sequence, this ignores the text window, which still ends at row 23: the status
    // rows are blanked too, and the cursor goes to row 1, column 1.
    LocalClearScreen();
    for (int r = 1; r <= 25; ++r) ASSERT_EQ(LocalRowText(r), std::string(80, ' '));
    EXPECT_EQ(AttrAt(25, 80), 0x1E);
    ExpectCursor(1, 1);
}

TEST_F(LocalScreenTest, LocalBackspaceErasesTheCellBeforeTheCursor) {
    // From column 1 the step goes to column 80 of the row above: 5, 1 becomes 4, 80. At 1, 1 there
    // is nowhere to go, so the cursor stays and that cell is erased. The last case works on row
    // 25, outside the text window.
    struct Case {
        int row, column;
        int16_t outRow, outColumn;
    } cases[] = {{5, 1, 4, 80}, {5, 10, 5, 9}, {1, 2, 1, 1}, {1, 1, 1, 1}, {25, 80, 25, 79}};
    for (const Case& c : cases) {
        SetUp();
        // The mark stands where the cursor should land, so the checks below see both that the
        // character is erased and that its colour is left.
        LocalPutAt(c.outRow, c.outColumn, "#", 0x4E);
        LocalSetCursor(c.row, c.column);
        int16_t row = 0, column = 0;
        LocalBackspace(row, column);
        EXPECT_EQ(row, c.outRow) << c.row << "," << c.column;
        EXPECT_EQ(column, c.outColumn) << c.row << "," << c.column;
        EXPECT_EQ(LocalScreenNow().cells[row - 1][column - 1].ch, ' ');
        EXPECT_EQ(LocalScreenNow().cells[row - 1][column - 1].attr, 0x4E);  // the colour stays
        EXPECT_EQ(LocalScreenNow().row, c.outRow);
        EXPECT_EQ(LocalScreenNow().column, c.outColumn);
    }
}

// The whole state, a line a row and one for the other fields, to compare two grids by.
std::vector<std::string> StateOf(const LocalScreen& s) {
    std::vector<std::string> state;
    for (const auto& row : s.cells) {
        std::string cells;
        for (const Cell& cell : row) cells += {char(cell.ch), char(cell.attr)};
        state.push_back(cells);
    }
    // The pending bytes belong to the state: two equal grids would still part at the next write if
    // only one of them held half a sequence.
    std::string fields = "pending \"" + std::string(LocalPendingSequence()) + "\"";
    for (int field : {s.row, s.column, int(s.attr), s.windowTop, s.windowBottom, int(s.cursorVisible), s.savedRow,
                      s.savedColumn})
        fields += " " + std::to_string(field);
    state.push_back(fields);
    return state;
}

// Where two states differ first ("" when they do not).
std::string Difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Both states must come from StateOf: indexes 0 to 24 are the screen rows and 25 is the line
    // of other fields, and b is read by a's length.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return i < 25 ? "row " + std::to_string(i + 1) : a[i] + " against " + b[i];
    return "";
}

// One random mix of what the door does to the grid, from a seed: texts whose sequences are cut across
// writes, clears (the page's clear among them), cursor sets, windows, direct writes, line ends,
// backspaces, the saved cursor. Some steps read the grid, as the door's backspace does.
void DriveGrid(unsigned seed, int steps) {
    // The same seed must give the same steps in both runs that are compared, so every choice is
    // drawn from this one generator and none may depend on the grid.
    std::mt19937 random(seed);
    // Gives 0 to n - 1, so n must be above zero.
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    const std::string pieces[] = {
        "Some text ", std::string(100, 'w'), "\r\n", "\n", "\r", "\b", "\t", "\a", std::string(1, '\0'), "\x01\xDB",
        "\x1b[0m", "\x1b[1;33;44m", "\x1b[5;31m", "\x1b[0;37;40m", "\x1b[1;37;40m", "\x1b[2J", "\x1b[H",
        "\x1b[12;70H", "\x1b[25;1f", "\x1b[K", "\x1b[0K", "\x1b[s", "\x1b[u", "\x1b[3A", "\x1b[9B", "\x1b[C",
        "\x1b[40D", "\x1b[1\r", "\x1bQ", "\x1b[?25l", "\x1b[" + std::string(50, '1') + "m",
        // what a clear leaves for later: the cursor saved before it, rows scrolled up into the window
        "\x1b[2J\x1b[u", "\x1b[u\x1b[K\x1b[H", "\x1b[25;1f\n\n\n",
    };
    std::string pending;  // bytes not yet written: a text goes out in pieces of any size
    for (int step = 0; step < steps; ++step) {
        switch (below(12)) {
        case 0:
        case 1:
        case 2: {
            for (int n = 1 + below(6); n > 0; --n) pending += pieces[size_t(below(int(std::size(pieces))))];
            // The cut may fall anywhere, both ends included. What is left stays at the front of
            // the next text, so other grid calls can come between the two halves of a sequence.
            const size_t cut = size_t(below(int(pending.size()) + 1));
            LocalWrite(std::string_view(pending).substr(0, cut));
            pending.erase(0, cut);
            break;
        }
        case 3:  // the page's clear: the clear sequence, the status rows blanked, the text window
            LocalSetCursor(1, 1);
            LocalWrite(below(2) ? "\x1b[1;37;40m\x1b[2J\x1b[H" : "\x1b[1;37;44m\x1b[2J\x1b[H");
            LocalSetWindow(1, 25);
            LocalPutAt(24, 1, BlankRow(), 0x70);
            LocalPutAt(25, 1, BlankRow(), 0x70);
            LocalSetWindow(1, 23);
            LocalSetCursor(1, 1);
            break;
        // below(3) is nonzero two times in three, so the whole screen is cleared about twice as
        // often as the window alone.
        case 4: below(3) ? LocalClearScreen() : LocalClearWindow(); break;
        // Row 26 and column 81 lie one past the edge, so positions off the screen are tried too.
        case 5: LocalSetCursor(1 + below(26), 1 + below(81)); break;
        case 6: {
            const int top = 1 + below(25);
            // Half the windows are the usual ones, ending at row 23 or 25. The others can name a
            // bottom as far down as 25 + 24 = 49, well below the screen.
            below(2) ? LocalSetWindow(1, below(2) ? 23 : 25) : LocalSetWindow(top, top + below(25));
            break;
        }
        case 7:
            if (below(3) == 0) {
                LocalPutAt(24, 1, BlankRow(), 0x70);  // the status rows
                LocalPutAt(25, 1, BlankRow(), 0x70);
            } else if (below(4) == 0) {
                Cell row[80];  // a row of cells each in its own colour, as the status line puts again
                for (Cell& cell : row) cell = Cell{uint8_t('A' + below(26)), uint8_t(below(256))};
                // Rows 22 to 25 lie on both sides of the usual window's bottom at row 23.
                LocalPutRow(22 + below(4), row);
            } else if (below(2)) LocalPutAt(23 + below(3), 1, BlankRow(), uint8_t(below(256)));
            else LocalPutAt(1 + below(26), 1 + below(80), std::string(size_t(below(90)), char('a' + below(26))), 0x4E);
            break;
        case 8: LocalNewLine(); break;
        case 9: LocalSetColor(uint8_t(below(256))); break;
        case 10: LocalShowCursor(below(2) == 0); break;
        case 11:
            // This happens about once in 48 steps, roughly 12 times in a run of 600, so long
            // stretches of changes remain between these reads.
            if (below(4) == 0) {
                int16_t row, column;
                LocalBackspace(row, column);
            }
            break;
        }
    }
    // Writes what the cuts held back, so the end of the last text counts too. A sequence still
    // unfinished then stays pending, and StateOf compares it.
    LocalWrite(pending);
}

// A grid nobody saw until the end, built from its record, is the grid kept up to date all along: every
// cell and every field, after any mix of changes.
TEST(LocalScreenRecordTest, TheGridBuiltAtTheEndIsTheGridKeptAllAlong) {
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        ResetLocalScreen();
        KeepLocalScreenUpToDate(true);
        DriveGrid(seed, 600);
        // StateOf returns strings of its own, so this result outlives the reset and the second
        // run.
        const auto keptAllAlong = StateOf(LocalScreenNow());
        // From here the changes are recorded and not applied as they come; the second run repeats
        // the same seed, and its final LocalScreenNow builds whatever is still outstanding.
        KeepLocalScreenUpToDate(false);
        ResetLocalScreen();
        DriveGrid(seed, 600);
        ASSERT_EQ(Difference(StateOf(LocalScreenNow()), keptAllAlong), "") << "seed " << seed;
    }
    ResetLocalScreen();
}

// What came before a clear and still shows after it: each case once kept up to date all along and once
// recorded and built at the end.
TEST(LocalScreenRecordTest, WhatAClearLeavesStandingIsKept) {
    // Takes the same steps as the page's clear in DriveGrid, but with the sequence chosen by the
    // case, so that a case can put text or a restored cursor inside the clear.
    const auto pageClear = [](const char* sequence) {
        LocalSetCursor(1, 1);
        LocalWrite(sequence);
        LocalSetWindow(1, 25);
        LocalPutAt(24, 1, BlankRow(), 0x70);
        LocalPutAt(25, 1, BlankRow(), 0x70);
        LocalSetWindow(1, 23);
        LocalSetCursor(1, 1);
    };
    struct Case {
        const char* what;
        std::function<void()> steps;
    } cases[] = {
        {"the saved cursor",
         [&] {
             // The position saved before the clear must survive it: X belongs at row 5, column 5,
             // not at the top left.
             LocalWrite("\x1b[5;5H\x1b[s");
             pageClear("\x1b[1;37;40m\x1b[2J\x1b[H");
             LocalWrite("\x1b[uX");
         }},
        {"the blink the clear's colour keeps",
         [&] {
             // The clear's colour has no 0 in it, so the earlier blink stays on and the blanks get
             // 0x8F: white 7, bright 8 and blink 0x80.
             LocalWrite("\x1b[5mA");
             pageClear("\x1b[1;37;40m\x1b[2J\x1b[H");
         }},
        {"a sequence pending across the clear",
         [&] {
             // The halves join across the clear into 1;31, bright red, so X gets 0x0C. Dropping
             // the pending bytes at the clear would print "1mX" as text.
             LocalWrite("A\x1b[1;3");
             LocalClearScreen();
             LocalWrite("1mX");
         }},
        {"a status row scrolled up into the cleared window",
         [&] {
             LocalPutAt(24, 1, "status", 0x70);
             LocalSetWindow(1, 23);
             LocalClearWindow();
             LocalSetWindow(1, 25);
             LocalSetCursor(25, 1);
             // The window now covers all 25 rows, so this scroll lifts "status" from row 24 to row
             // 23, inside the area cleared before. The text is older than the clear but still
             // shows after it.
             LocalNewLine();
             LocalPutAt(24, 1, BlankRow(), 0x70);
             LocalPutAt(25, 1, BlankRow(), 0x70);
         }},
        {"a row only partly written after the clear",
         [&] {
             LocalPutAt(24, 1, std::string(80, 'x'), 0x70);
             LocalSetWindow(1, 23);
             LocalClearWindow();
             // Only three cells are replaced, so the other 77 x from before the clear must remain.
             // A later write to a row does not make its earlier content needless.
             LocalPutAt(24, 1, "abc", 0x70);
             LocalPutAt(25, 1, BlankRow(), 0x70);
         }},
        {"the cursor restored after the clear",
         [&] {
             LocalWrite("\x1b[5;5H\x1b[s");
             LocalSetWindow(1, 25);
             LocalWrite("\x1b[2J\x1b[u");
             LocalWrite("X");
         }},
        {"text written where the restored cursor stands",
         [&] {
             LocalWrite("\x1b[10;10H\x1b[s");
             // "There" goes to row 10, column 10, the position saved before the clear, and then
             // the home and the new save replace that position with 1, 1. The old one matters
             // although the final state no longer holds it.
             pageClear("\x1b[2J\x1b[uThere\x1b[H\x1b[s");
         }},
        {"a line erased where the restored cursor stands",
         [&] {
             LocalWrite("\x1b[10;10H\x1b[s");
             // The erase starts at the restored 10, 10 and leaves columns 10 to 80, 71 cells, on a
             // blue background.
             pageClear("\x1b[2J\x1b[u\x1b[44m\x1b[K\x1b[H");
         }},
    };
    for (const Case& c : cases) {
        ResetLocalScreen();
        KeepLocalScreenUpToDate(true);
        c.steps();
        const auto keptAllAlong = StateOf(LocalScreenNow());
        KeepLocalScreenUpToDate(false);
        ResetLocalScreen();
        c.steps();
        // A failing case does not stop the loop, so the remaining ones are still compared.
        EXPECT_EQ(Difference(StateOf(LocalScreenNow()), keptAllAlong), "") << c.what;
    }
    ResetLocalScreen();
}

// A foreground of 16 or more means blink: 28 is 12 with blink, and on background 1 it gives 12 +
// 16 + 128 = 156. A background above 7 reaches the same top bit, as 7 on 12 gives 7 + 192 = 199.
TEST(ColorAttributeTest, BackgroundTimes16PlusForegroundAndBlink) {
    struct Case {
        int foreground, background, attribute;
    } cases[] = {{12, 0, 12}, {28, 1, 156}, {7, 12, 199}, {15, 7, 127}, {16, 0, 128}, {0, 4, 64}, {31, 7, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorAttribute(c.foreground, c.background), c.attribute) << c.foreground << "," << c.background;
}

}  // namespace
