// The caller's character set: CP437 to UTF-8 on the line with the door's controls left alone, the
// command-line words, centring on a UTF-8 terminal, and a multibyte key taken whole.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "base/Cp437.h"
#include "console/LocalTerminal.h"
#include "serial/CallerCharset.h"
#include "session/CommandLine.h"
#include "terminal/ReadInput.h"
#include "terminal/ShowText.h"

namespace {

std::string Encoded(const std::string& composed) {
    std::string out;
    EncodeUtf8(composed, out);
    return out;
}

TEST(CallerCharset, EveryCodeAloneIsItsGlyphOrTheDoorsControl) {
    const std::string controls("\0\a\b\t\n\f\r", 7);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        std::string one(1, char(b));
        if (controls.find(char(b)) != std::string::npos || b == 27)
            EXPECT_EQ(Encoded(one), one);
        else
            EXPECT_EQ(Encoded(one), Utf8(Cp437ToUnicode(uint8_t(b))));
    }
    EXPECT_EQ(Encoded("\x01\x7F\xDA"), "\xE2\x98\xBA\xE2\x8C\x82\xE2\x94\x8C");
}

TEST(CallerCharset, EscapeSequencesPassWhole) {
    struct Case {
        const char* name;
        std::string composed, sent;
    } cases[] = {
        {"colour and position", "\x1b[1;34;40m\x1b[12;5fA\x1b[0m", "\x1b[1;34;40m\x1b[12;5fA\x1b[0m"},
        // The letters of a sequence are its own: "f", "m", "H" and "J" never count as text.
        {"a sequence, then pictures", "\x1b[2J\x18\x19", "\x1b[2J\xE2\x86\x91\xE2\x86\x93"},
        {"save and restore, private modes", "\x1b[s\x1b[?25l\x1b[u\x03", "\x1b[s\x1b[?25l\x1b[u\xE2\x99\xA5"},
        {"ESC and one byte, ESC ( B", "\x1b" "7\x1b(B\x0E", "\x1b" "7\x1b(B\xE2\x99\xAB"},
        // A byte that cannot stand in a sequence ends it and is text.
        {"broken sequence", "\x1b[1;\xDB", "\x1b[1;\xE2\x96\x88"},
        {"line of a shown file", std::string("Hi \x01\0\r\n", 7), std::string("Hi \xE2\x98\xBA\0\r\n", 9)},
        {"long runs, a picture after each", std::string(40, 'a') + "\x01" + std::string(20, 'b') + "\xDB",
         std::string(40, 'a') + "\xE2\x98\xBA" + std::string(20, 'b') + "\xE2\x96\x88"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encoded(c.composed), c.sent);
    }
    // A sequence cut between two sends goes on in the next.
    std::string out;
    EncodeUtf8("\x1b[1;3", out);
    EncodeUtf8("3mA\x01", out);
    EXPECT_EQ(out, "\x1b[1;33mA\xE2\x98\xBA");
}

// Every byte's form is its own, so a text sent whole is the same as its bytes sent one at a time, however
// its runs of ASCII, controls and glyphs fall about the sixteen-byte steps the runs are found in.
TEST(CallerCharset, MixedRunsAsWhenSentAByteAtATime) {
    const std::string line = std::string("A help line of text") + std::string("\0\r\n", 3);
    const std::string pieces[] = {
        line + line + line,
        std::string(33, 'x') + "\x1b[1;37;40m" + std::string(15, 'y') + "\xC4\xC4" + line,
        std::string("\t\a\b\f") + std::string(17, 'z') + "\x01" + std::string(16, '-') + "\x7F\x1F",
        std::string(31, '=') + "\xDB" + std::string(1, '\0') + "\x0B\x0E" + std::string(40, 'q') + "\x1b",
    };
    for (const std::string& whole : pieces) {
        for (size_t from = 0; from < 17; ++from) {
            const std::string text = whole.substr(from);
            std::string oneByOne;
            for (char c : text) EncodeUtf8(std::string_view(&c, 1), oneByOne);
            ASSERT_EQ(Encoded(text), oneByOne) << from;
        }
    }
}

TEST(CommandLine, CharsetWords) {
    struct Case {
        const char* line;
        CallerCharset charset;
    } cases[] = {
        {"trovd.cfg", kCharsetProbe},
        {"trovd.cfg CP437", kCharsetCp437},
        {"trovd.cfg /1 utf8", kCharsetUtf8},
        {"trovd.cfg Utf8 LOCAL", kCharsetUtf8},
        {"trovd.cfg utf8 cp437", kCharsetCp437},
        {"/bbs/utf8/trovd.cfg", kCharsetProbe},
        {"trovd.cfg UTF8X XCP437", kCharsetProbe},
        {"trovd.cfg UTF-8", kCharsetProbe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseCommandLine(c.line).charset, c.charset);
    }
}

using CallerLineTest = SessionFixture;

TEST_F(CallerLineTest, TheLineSendsTheCallersCharset) {
    SerialPort::SendString("\x1b[0m\xC9\xCD\xBB\x01");
    EXPECT_EQ(line->Received(), "\x1b[0m\xC9\xCD\xBB\x01");  // CP437: as composed
    SetCallerCharset(kCharsetProbe);
    SerialPort::SendString("\xC4");
    EXPECT_EQ(line->Received(), "\xC4");  // not chosen yet: CP437
    SetCallerCharset(kCharsetUtf8);
    SerialPort::SendString("\x1b[0m\xC9\xCD\xBB\x01");
    EXPECT_EQ(line->Received(), "\x1b[0m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x98\xBA");
}

// A centred line of CP437 glyphs starts where a line of as many letters does, and takes as many
// columns on the UTF-8 terminal.
TEST_F(CallerLineTest, CentringCountsGlyphs) {
    SetCallerCharset(kCharsetUtf8);
    const std::string box = "\xDA" + std::string(25, '\xC4') + "\xBF";  // 27 glyphs
    ShowText(box, {.foreground = Colour::kLightCyan, .center = true});
    EXPECT_EQ(terminal.cursorColumn, 26 + 27);
    std::string sent = line->Received();
    std::string glyphs = "\xE2\x94\x8C";
    for (int i = 0; i < 25; ++i) glyphs += "\xE2\x94\x80";
    glyphs += "\xE2\x94\x90";
    EXPECT_EQ(sent, "\x1b[1;26f\x1b[1;36;40m" + glyphs + "\x1b[0m");
}

// A UTF-8 caller's key of three bytes costs one turn of the input loop: the sysop's key in the same turn
// is lost with it (the rule for a byte above 127), the next one is taken. Cut into three keys, it would
// also take the sysop's second key with it, and the caller's "x" would be the answer.
TEST_F(CallerLineTest, MultibyteKeyIsDroppedWhole) {
    struct Case {
        CallerCharset charset;
        const char* answer;
    } cases[] = {{kCharsetUtf8, "b"}, {kCharsetCp437, "x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        SetCallerCharset(c.charset);
        line->Send("\xE2\x82\xAC" "x");
        PushLocalKey("a");
        PushLocalKey("b");
        EXPECT_EQ(ReadInput({.maxLength = 1, .foreground = Colour::kLightGreen}), c.answer);
        while (!ReadLocalKey().empty()) {
        }
        SerialPort::FlushInput();
        line->Received();
    }
    // Its continuation bytes are dropped also when they come later; a key cut short ends at the next
    // byte that is not one.
    SetCallerCharset(kCharsetUtf8);
    line->Send("\xE2");
    PushLocalKey("!");
    PushLocalKey("\r");
    EXPECT_EQ(ReadInput({.maxLength = 1, .foreground = Colour::kLightGreen}), "");
    line->Send("\x82\xAC" "\xC3" "y");
    EXPECT_EQ(ReadInput({.maxLength = 1, .foreground = Colour::kLightGreen}), "y");
}

}  // namespace
