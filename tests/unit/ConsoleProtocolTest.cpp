// The console socket's messages: a word and its text, and the terminal types a client may name.
#include <gtest/gtest.h>

#include "console/ConsoleProtocol.h"

namespace {

// The split is at the first blank only: later blanks stay in the rest, as in "xterm-256color 25
// 80". A message that starts with a blank has an empty word.
TEST(ConsoleProtocol, MessageIsAWordAndTheRest) {
    struct Case {
        const char* bytes;
        const char* word;
        const char* rest;
    } cases[] = {
        {"attached", "attached", ""},
        {"attach xterm-256color 25 80", "attach", "xterm-256color 25 80"},
        {"refused another console is attached to node 7", "refused", "another console is attached to node 7"},
        {"", "", ""},
        {" leading", "", "leading"},
    };
    for (const Case& c : cases) {
        console::Message m = console::ParseMessage(c.bytes);
        EXPECT_EQ(m.word, c.word) << c.bytes;
        EXPECT_EQ(m.rest, c.rest) << c.bytes;
    }
}

TEST(ConsoleProtocol, TerminalTypeNamesNoPath) {
    for (const char* plain : {"xterm-256color", "screen.xterm-256color", "vt100", "rxvt-unicode+256", "linux"})
        EXPECT_TRUE(console::PlainTerminalType(plain)) << plain;
    // A slash, a blank, a tab or a dot in first place is enough to refuse a name, whereas a dot
    // further in passes, as in screen.xterm-256color.
    for (const char* odd : {"", "../../tmp/x", "/usr/share/terminfo/x/xterm", "xterm 256", ".hidden", "x\ty"})
        EXPECT_FALSE(console::PlainTerminalType(odd)) << odd;
    // 63 characters is the longest name accepted.
    EXPECT_TRUE(console::PlainTerminalType(std::string(63, 'a')));
    EXPECT_FALSE(console::PlainTerminalType(std::string(64, 'a')));
}

}  // namespace
