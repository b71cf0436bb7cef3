// The sysop's keys as DOS key texts, and the local keyboard without a terminal.
#include <gtest/gtest.h>

#include "console/LocalTerminal.h"

// Stands ahead of curses.h because that header tests it while being included; defined later, it
// would not bring in the wide-character declarations.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace {

// Builds the zero byte by count, since a literal "\0" passed as a C string would end at once and
// come out empty. Dos(61) is the two bytes 00 3D.
std::string Dos(int scanCode) { return std::string(1, '\0') + char(scanCode); }

TEST(DosKeyTextTest, TerminalKeysBecomeDosTexts) {
    struct Case {
        int key;
        // Curses key codes share the number range of characters: KEY_F(3) is 267, which is also
        // the character U+010B, so the number alone can't settle which was typed. afterEsc marks
        // Alt typed as Esc and a letter; 0xF8, which is 'x' plus 0x80, must give the same Dos(45).
        bool functionKey, afterEsc;
        // Empty where the key has no DOS text, as with U+4E2D, which code page 437 lacks.
        std::string text;
    } cases[] = {
        {KEY_F(3), true, false, Dos(61)},  {KEY_F(4), true, false, Dos(62)},   {KEY_F(5), true, false, Dos(63)},
        {KEY_F(7), true, false, Dos(65)},  {KEY_F(8), true, false, Dos(66)},   {KEY_F(9), true, false, Dos(67)},
        {KEY_F(10), true, false, Dos(68)}, {KEY_HOME, true, false, Dos(71)},   {KEY_UP, true, false, Dos(72)},
        {KEY_LEFT, true, false, Dos(75)},  {KEY_RIGHT, true, false, Dos(77)},  {KEY_DOWN, true, false, Dos(80)},
        {'x', false, true, Dos(45)},       {'X', false, true, Dos(45)},        {'n', false, true, Dos(49)},
        {'N', false, true, Dos(49)},       {'a', false, true, Dos(30)},        {'[', false, true, ""},
        {KEY_F(3), true, true, ""},        {0xF8, false, false, Dos(45)},      {0xEE, false, false, Dos(49)},
        {27, false, false, "\x1b"},        {'\r', false, false, "\r"},         {'\n', false, false, "\r"},
        {KEY_ENTER, true, false, "\r"},    {KEY_BACKSPACE, true, false, "\b"}, {127, false, false, "\b"},
        {8, false, false, "\b"},           {'a', false, false, "a"},           {'~', false, false, "~"},
        {0x00E9, false, false, "\x82"},    {0x2591, false, false, "\xB0"},     {0x4E2D, false, false, ""},
        {KEY_MOUSE, true, false, ""},      {0, false, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosKeyText(c.key, c.functionKey, c.afterEsc), c.text)
            << c.key << (c.functionKey ? " key" : " char") << (c.afterEsc ? " after Esc" : "");
}

TEST(LocalKeyboardTest, HeadlessGivesOnlyPushedKeysInOrder) {
    // Stops the test if a terminal is active, since the empty reads below hold only without one.
    ASSERT_FALSE(LocalTerminalActive());
    EXPECT_EQ(LocalKeyboardFd(), -1);
    EXPECT_FALSE(LocalKeyWaiting());
    EXPECT_EQ(ReadLocalKey(), "");
    PushLocalKey(Dos(61));
    PushLocalKey("q");
    EXPECT_TRUE(LocalKeyWaiting());
    EXPECT_EQ(ReadLocalKey(), Dos(61));
    EXPECT_EQ(ReadLocalKey(), "q");
    EXPECT_FALSE(LocalKeyWaiting());
    EXPECT_EQ(ReadLocalKey(), "");
    LocalTerminalDraw();
    LocalTerminalStop();
    LocalTerminalStop();
    EXPECT_FALSE(LocalTerminalActive());
}

}  // namespace
