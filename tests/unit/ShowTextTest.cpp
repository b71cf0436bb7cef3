// What the caller receives from the output operations, byte for byte.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "terminal/ShowText.h"
#include "terminal/TerminalState.h"

namespace {

using ShowTextTest = SessionFixture;

// The two parts are joined before comparing, so the test fixes the whole sequence and not where it
// is split. Colour numbers follow the PC order, not ANSI's: 9 is bright blue and gives 1;34, while
// background 4 is red and gives 41. Numbers out of range, here 16 and 8, fall back to 1;37;40, the
// same pair that comes back while colorOn is false.
TEST_F(ShowTextTest, AnsiColorTableAndColourOff) {
    EXPECT_EQ(AnsiColor(0, 0).foreground + AnsiColor(0, 0).background, "\x1b[0;30;40m");
    EXPECT_EQ(AnsiColor(9, 7).foreground + AnsiColor(9, 7).background, "\x1b[1;34;47m");
    EXPECT_EQ(AnsiColor(6, 4).foreground + AnsiColor(6, 4).background, "\x1b[0;33;41m");
    EXPECT_EQ(AnsiColor(16, 8).foreground + AnsiColor(16, 8).background, "\x1b[1;37;40m");
    session.dropFile.colorOn = false;
    EXPECT_EQ(AnsiColor(3, 1).foreground + AnsiColor(3, 1).background, "\x1b[1;37;40m");
}

// A row or column of 0 keeps the cursor's current position. An ansi or colour of 0 switches that
// setting off for the case, and -1 leaves it on. columnAfter is the tracked column, which moves
// even when no positioning is sent.
struct Case {
    const char* name;
    std::string text;
    Colour foreground;
    bool blink;
    int row, column;
    bool center;
    int ansi, colour;
    std::string sent;
    int columnAfter;
};

// The prompt row shows the centring: without its markers the text takes 27 cells, 80 - 27 leaves
// 53, and half of that rounded down is column 26, which overrides the given column 1. The cursor
// then ends at 26 + 27 = 53. A bright colour that blinks goes out twice, as 1;34;40 and then
// 5;34;40, where a dark one needs the 5 form alone.
TEST_F(ShowTextTest, TranslationBlinkCentringAndForms) {
    const Case cases[] = {
        {"plain colour", "Hi", Colour::kYellow, false, 0, 0, false, -1, -1, "\x1b[1;1f\x1b[1;33;40mHi\x1b[0m", 3},
        {"blink dark colour", "X", Colour::kCyan, true, 0, 0, false, -1, -1, "\x1b[1;1f\x1b[5;36;40mX\x1b[0m", 2},
        {"blink bright colour", "X", Colour::kLightBlue, true, 0, 0, false, -1, -1, "\x1b[1;1f\x1b[1;34;40m\x1b[5;34;40mX\x1b[0m", 2},
        {"press enter prompt", " Press <%}ENTER}> to Continue ", Colour::kLightRed, false, 23, 1, true, -1, -1,
         "\x1b[23;26f\x1b[1;31;40m Press <\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER\x1b[0m\x1b[1;31;40m> to Continue \x1b[0m", 53},
        {"dark prefix", "*@x@", Colour::kLightGrey, false, 0, 0, false, -1, -1,
         "\x1b[1;1f\x1b[0;37;40m\x1b[0m\x1b[0;36;40mx\x1b[0m\x1b[0;37;40m\x1b[0m", 2},
        {"blinking dark prefix", "a%*^b^c", Colour::kGreen, false, 0, 0, false, -1, -1,
         "\x1b[1;1f\x1b[0;32;40ma\x1b[0m\x1b[5;31;40mb\x1b[0m\x1b[0;32;40mc\x1b[0m", 4},
        {"unpaired marker stays", "a ~b", Colour::kLightGrey, false, 0, 0, false, -1, -1, "\x1b[1;1f\x1b[0;37;40ma ~b\x1b[0m", 5},
        {"no ANSI: plain only", " Press <%}ENTER}> to Continue ", Colour::kLightRed, false, 23, 1, true, 0, -1, " Press <ENTER> to Continue ", 53},
        {"ANSI without colour", "~Hi~", Colour::kLightRed, false, 5, 3, false, -1, 0, "\x1b[5;3f" "Hi\x1b[0m", 5},
        {"the same text, colour on again", "~Hi~", Colour::kLightRed, false, 5, 3, false, -1, -1,
         "\x1b[5;3f\x1b[1;31;40m\x1b[0m\x1b[1;34;40mHi\x1b[0m\x1b[1;31;40m\x1b[0m", 5},
        {"empty text positions only", "", Colour::kBlack, false, 4, 7, false, -1, -1, "\x1b[4;7f\x1b[0m", 7},
        {"row clamped to 23", "r", Colour::kWhite, false, 30, 90, false, -1, -1, "\x1b[23;80f\x1b[1;37;40mr\x1b[0m", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with position 0 start wherever the cursor stands, so without this reset the second
        // would begin at column 3, where the first one ended.
        terminal.cursorRow = terminal.cursorColumn = 1;
        session.dropFile.ansiOn = c.ansi != 0;
        session.dropFile.colorOn = c.colour != 0;
        ShowText(c.text,
                 {.foreground = c.foreground, .blink = c.blink, .row = c.row, .column = c.column, .center = c.center});
        EXPECT_EQ(line->Received(), c.sent);
        EXPECT_EQ(terminal.cursorColumn, c.columnAfter);
    }
}

// 85 letters leave no room to centre in 80 columns, so the text starts at the given column 10. The
// bell is the last byte sent, and the tracked column stops at 80 instead of reaching 95.
TEST_F(ShowTextTest, LongLineIsNotCentredAndBellFollows) {
    ShowText(std::string(85, 'x'), {.foreground = Colour::kWhite, .bell = true, .column = 10, .center = true});
    std::string sent = line->Received();
    EXPECT_EQ(sent.substr(0, 7), "\x1b[1;10f");
    EXPECT_EQ(sent.back(), '\a');
    EXPECT_EQ(terminal.cursorColumn, 80);
}

TEST_F(ShowTextTest, LetterCaseAndRawText) {
    ShowText("mixed ~Case~", {.foreground = Colour::kLightGrey, .letterCase = LetterCase::kUpper});
    EXPECT_EQ(line->Received(), "\x1b[1;1f\x1b[0;37;40mMIXED \x1b[0m\x1b[1;34;40mCASE\x1b[0m\x1b[0;37;40m\x1b[0m");
    ShowText("~a~", {.foreground = Colour::kLightGrey, .raw = true});
    // The capitals above filled 10 visible cells from column 1, so this text starts at 11, and its
    // three raw cells put the next one at 14.
    EXPECT_EQ(line->Received(), "\x1b[1;11f\x1b[0;37;40m~a~\x1b[0m");
    // Raw is the one text's: the next is translated.
    ShowText("~a~", {.foreground = Colour::kLightGrey});
    EXPECT_EQ(line->Received(), "\x1b[1;14f\x1b[0;37;40m\x1b[0m\x1b[1;34;40ma\x1b[0m\x1b[0;37;40m\x1b[0m");
}

TEST_F(ShowTextTest, LocalScreenGetsTheSameText) {
    ShowText("Hello", {.foreground = Colour::kYellow, .row = 3, .column = 5});
    EXPECT_EQ(LocalRowText(3).substr(4, 5), "Hello");
    EXPECT_EQ(LocalScreenNow().cells[2][4].attr, 0x0E);
}

TEST_F(ShowTextTest, NewLinesAtTheBottomSendsAnExtraLineEnd) {
    NewLines(0);
    EXPECT_EQ(line->Received(), "");
    terminal.cursorRow = 22;
    terminal.cursorColumn = 9;
    NewLines(1);
    EXPECT_EQ(line->Received(), "\r\n");
    // The cursor is already on row 23 here, so one new line costs two line ends and the row stays
    // where it is.
    NewLines(1);
    EXPECT_EQ(line->Received(), "\r\n\r\n");
    EXPECT_EQ(terminal.cursorRow, 23);
    EXPECT_EQ(terminal.cursorColumn, 1);
}

TEST_F(ShowTextTest, ClearScreenFoldsTheBackground) {
    // A background has no bright half: light blue, 9, loses its 8 and becomes 1, sent as 44.
    ClearScreen(Colour::kLightBlue);
    EXPECT_EQ(line->Received(), "\x1b[1;37;44m\x1b[2J\x1b[H");
    ClearScreen(Colour(40));  // no colour: folded to black
    EXPECT_EQ(line->Received(), "\x1b[1;37;40m\x1b[2J\x1b[H");
    session.dropFile.ansiOn = false;
    ClearScreen(Colour::kBlack);
    EXPECT_EQ(line->Received(), "\f");
    EXPECT_EQ(LocalScreenNow().cells[24][5].attr, 0x70);  // the status rows are black on white
}

// A position out of bounds is dropped whole, not clamped as ShowText does it: row 24 and column 80
// send nothing.
TEST_F(ShowTextTest, MoveCursorBoundsAndSequences) {
    MoveCursor(24, 1, Colour::kBlack);
    MoveCursor(5, 80, Colour::kBlack);
    EXPECT_EQ(line->Received(), "");
    MoveCursor(23, 1, Colour::kBlack);
    EXPECT_EQ(line->Received(), "\x1b[23;1f\x1b[0m\x1b[1;37;40m\x1b[0K");
    // Without ANSI nothing can be sent to move the caller's cursor, but the tracked position must
    // still follow.
    session.dropFile.ansiOn = false;
    MoveCursor(4, 2, Colour::kBlack);
    EXPECT_EQ(line->Received(), "");
    EXPECT_EQ(terminal.cursorRow, 4);
    EXPECT_EQ(terminal.cursorColumn, 2);
}

TEST_F(ShowTextTest, LocalSessionSendsNothing) {
    session.dropFile.localOnly = true;
    ShowText("x", {.foreground = Colour::kLightGrey});
    NewLines(2);
    ClearScreen(Colour::kBlack);
    EXPECT_EQ(line->Received(), "");
}

}  // namespace
