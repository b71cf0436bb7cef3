// Callers on UTF-8 terminals: the second probe finds out what the caller's terminal decodes, the
// command line can force either answer, and a UTF-8 caller sees the PC glyphs of every screen.
#include <gtest/gtest.h>
#include <vterm.h>

#include <chrono>
#include <functional>

#include "Harness.h"
#include "Node.h"
#include "base/Cp437.h"

namespace e2e {
namespace {

const std::string kFirstProbe = "\f \x1b[6n";
const std::string kSecondProbe = "\r\xE2\x94\x80\x1b[6n";
const std::string kProbeErased = "\r\x1b[K";
const std::string kIntroClear = "\x1b[1;37;40m\x1b[2J";

// A sysop's ANSI screen drawn with CP437 blocks and pictures, and a help file with pictures in its text.
const std::string kAnsiScreen =
    "\x1b[s\x1b[5;10H\x1b[1;33;40m\xDB\xDB\xB0\xB1\xB2 \x01\x02\x03\x0E\x1b[0m\r\n"
    "\x1b[6;10H\x18\x19\x1A\x1E\x1F\x7F\xC9\xCD\xBB\r\n";
const std::u32string kAnsiRow5 = U"\u2588\u2588\u2591\u2592\u2593 \u263A\u263B\u2665\u266B";
const std::u32string kAnsiRow6 = U"\u2191\u2193\u2192\u25B2\u25BC\u2302\u2554\u2550\u2557";

void WriteCharsetNode(Node& node) {
    node.Write();
    WriteFile(node.Path("sendform.txt"), kAnsiScreen);
    std::string help;
    for (int n = 1; n <= 30; ++n) help += "Help line " + std::to_string(n) + " \x01 \xAB\xAC\r\n";
    WriteFile(node.Path("helpfile.txt"), help);
}

StartOptions CharsetOptions(const Node& node, bool utf8Terminal, const std::vector<std::string>& words = {}) {
    StartOptions options = node.Options();
    options.callerUtf8 = utf8Terminal;
    for (const std::string& word : words) options.args.push_back(word);
    return options;
}

// The text of cells from a column on, as the caller's screen shows them.
std::u32string CellsAt(const DoorProcess& door, int row, int column, size_t count) {
    std::u32string text;
    for (size_t i = 0; i < count; ++i) text += door.CellAt(row, column + int(i)).ch;
    return text;
}

// The caller's screen after only these bytes, on a terminal of its own.
struct ScreenAfter {
    std::vector<std::string> rows;
    Position cursor;
    ScreenAfter(std::string_view bytes, bool utf8Terminal) {
        VTerm* vt = vterm_new(kRows, kColumns);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        std::string fed = utf8Terminal ? std::string(bytes) : FromCp437(bytes);
        vterm_input_write(vt, fed.data(), fed.size());
        for (int r = 0; r < kRows; ++r) {
            std::string text;
            for (int c = 0; c < kColumns; ++c) {
                VTermScreenCell cell;
                vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
                text += cell.chars[0] == 0 ? std::string(" ") : Utf8(cell.chars[0]);
            }
            rows.push_back(text);
        }
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
        cursor = {pos.row + 1, pos.col + 1};
        vterm_free(vt);
    }
};

// UTF-8 back to the CP437 bytes the door composed: the glyph's byte, controls and escapes as they are.
std::string ToCp437(const std::string& utf8) {
    std::string bytes;
    for (size_t i = 0; i < utf8.size();) {
        auto b = uint8_t(utf8[i]);
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t ch = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) ch = (ch << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        i += size_t(extra) + 1;
        if (ch < 0x80) {
            bytes += char(ch);
        } else {
            int back = UnicodeToCp437(ch);
            bytes += back < 0 ? '?' : char(back);
        }
    }
    return bytes;
}

// The caller goes through the help file, the sysop's ANSI screen and the protocol menu, declines the
// transfer and leaves; `look` is called at each stop with its name.
void WalkTheDoor(DoorProcess& door, const std::function<void(const std::string&)>& look = {}) {
    auto stop = [&](const std::string& what) {
        if (look) look(what);
    };
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
    stop("intro");
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:")) << door.Describe();
    ASSERT_TRUE(door.Send("b"));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue or <E> to Exit")) << door.Describe();
    stop("help");
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Help line 30"));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue"));
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:")) << door.Describe();
    ASSERT_TRUE(door.Send("a"));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
    stop("ansi screen");
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter the letter of your choice now:")) << door.Describe();
    ASSERT_TRUE(door.Send("z"));
    ASSERT_TRUE(door.WaitForText("to BEGIN the transfer")) << door.Describe();
    ASSERT_TRUE(door.Send("n"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:")) << door.Describe();
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
}

TEST(Charset, Utf8TerminalIsFoundAndShownThePcGlyphs) {
    Node node;
    WriteCharsetNode(node);
    DoorProcess door;
    StartOptions options = CharsetOptions(node, true);
    options.line = LineSetup::DeviceAndSysop;
    ASSERT_TRUE(door.Start(options));
    const std::string box = "\u250c" + [] { std::string s; for (int i = 0; i < 64; ++i) s += "\u2500"; return s; }() + "\u2510";
    WalkTheDoor(door, [&](const std::string& stop) {
        SCOPED_TRACE(stop);
        if (stop == "intro") {
            // Both probes went out, and by the intro's clear the screen showed nothing of them.
            std::string raw = door.Raw();
            ASSERT_EQ(raw.substr(0, kFirstProbe.size() + kSecondProbe.size() + kProbeErased.size()),
                      kFirstProbe + kSecondProbe + kProbeErased) << Escaped(raw.substr(0, 60));
            size_t clear = raw.find(kIntroClear);
            ASSERT_NE(clear, std::string::npos);
            ScreenAfter probed(raw.substr(0, clear), true);
            for (int r = 0; r < kRows; ++r) EXPECT_EQ(probed.rows[r], std::string(kColumns, ' ')) << "row " << r + 1;
            EXPECT_EQ(probed.cursor.column, 1);
            // The box in UTF-8, at its rows and columns, on the caller's screen and the sysop's alike.
            EXPECT_NE(raw.find("\xE2\x94\x8C\xE2\x94\x80"), std::string::npos);
            EXPECT_EQ(raw.find('\xDA'), std::string::npos);
            EXPECT_EQ(door.Row(1), "      " + box);
            EXPECT_EQ(door.Row(2), "      \u2502     Your SysOp wants to make sure you have a special file!     \u2502");
            EXPECT_EQ(door.CellAt(3, 7).ch, U'\u2514');
            EXPECT_EQ(door.CellAt(3, 72).ch, U'\u2518');
            EXPECT_EQ(door.CellAt(2, 13).fg, 11);
            EXPECT_EQ(door.Row(23), "                          Press <ENTER> to Continue");
            EXPECT_EQ(door.Row(1, Screen::Sysop), "      " + box) << door.Dump(Screen::Sysop);
        } else if (stop == "help") {
            bool shown = false;
            for (int r = 1; r <= 23; ++r) shown = shown || door.Row(r) == "Help line 1 \u263A \u00BD\u00BC";
            EXPECT_TRUE(shown) << door.Dump();
        } else if (stop == "ansi screen") {
            EXPECT_EQ(CellsAt(door, 5, 10, kAnsiRow5.size()), kAnsiRow5) << door.Dump();
            EXPECT_EQ(CellsAt(door, 6, 10, kAnsiRow6.size()), kAnsiRow6) << door.Dump();
            EXPECT_EQ(door.CellAt(5, 10).fg, 14);
        }
    });
    ExpectDoorSysWrittenBack(node);
}

// What one walk sent: everything, and the part from the intro's clear on.
struct Stream {
    std::string all, fromIntro;
};

Stream WalkWith(const StartOptions& options) {
    DoorProcess door;
    EXPECT_TRUE(door.Start(options));
    WalkTheDoor(door);
    Stream s;
    s.all = door.Raw();
    size_t clear = s.all.find(kIntroClear);
    EXPECT_NE(clear, std::string::npos) << Escaped(s.all.substr(0, 80));
    if (clear != std::string::npos) s.fromIntro = s.all.substr(clear);
    return s;
}

TEST(Charset, ProbeAndWordsChooseTheBytes) {
    Node node;
    WriteCharsetNode(node);
    // The forced CP437 run is what every caller got before: the ANSI probe, then the intro at once.
    Stream cp437 = WalkWith(CharsetOptions(node, false, {"CP437"}));
    ASSERT_EQ(cp437.all.substr(0, kFirstProbe.size() + kIntroClear.size()), kFirstProbe + kIntroClear)
        << Escaped(cp437.all.substr(0, 60));
    EXPECT_NE(cp437.fromIntro.find("\xDA\xC4\xC4"), std::string::npos);

    struct Case {
        const char* name;
        bool utf8Terminal;
        std::vector<std::string> words;
        bool secondProbe;
        bool utf8Bytes;
    } cases[] = {
        {"CP437 terminal, chosen by the probe", false, {}, true, false},
        {"UTF-8 terminal, chosen by the probe", true, {}, true, true},
        {"utf8 forced, no second probe", false, {"utf8"}, false, true},
        {"cp437 forced on a UTF-8 terminal", true, {"cp437"}, false, false},
        {"both words: CP437 wins", true, {"UTF8", "Cp437"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s = WalkWith(CharsetOptions(node, c.utf8Terminal, c.words));
        std::string start = kFirstProbe + (c.secondProbe ? kSecondProbe + kProbeErased : "") + kIntroClear;
        EXPECT_EQ(s.all.substr(0, start.size()), start) << Escaped(s.all.substr(0, 60));
        EXPECT_EQ(s.all.find(kSecondProbe) != std::string::npos, c.secondProbe);
        // Whatever the terminal made of the box character, it is gone before the intro.
        ScreenAfter probed(s.all.substr(0, s.all.size() - s.fromIntro.size()), c.utf8Terminal);
        for (int r = 0; r < kRows; ++r) EXPECT_EQ(probed.rows[r], std::string(kColumns, ' ')) << "row " << r + 1;
        if (c.utf8Bytes) {
            EXPECT_EQ(s.fromIntro.find('\xDA'), std::string::npos);
            EXPECT_TRUE(ToCp437(s.fromIntro) == cp437.fromIntro) << "the UTF-8 stream is not the CP437 one re-encoded";
        } else {
            EXPECT_TRUE(s.fromIntro == cp437.fromIntro) << "differs from the CP437 stream";
        }
    }
}

TEST(Charset, UnansweredSecondProbeLeavesCp437AtOnce) {
    struct Case {
        const char* name;
        bool answerAnsi;
        int positionAnswers;
    } cases[] = {
        {"first probe answered, second never", true, 1},
        {"first probe never answered: no second one", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        WriteCharsetNode(node);
        StartOptions options = CharsetOptions(node, true);
        options.answerAnsi = c.answerAnsi;
        options.positionAnswers = c.positionAnswers;
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        if (c.answerAnsi) {
            ASSERT_TRUE(door.WaitForRaw(kSecondProbe)) << door.Describe();
            auto asked = std::chrono::steady_clock::now();
            ASSERT_TRUE(door.WaitForRaw(kIntroClear)) << door.Describe();
            // The door gives up after 1 s; the margin is for a loaded machine, and still well short of
            // a second two-second wait.
            double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            EXPECT_LT(waited, 1.8);
        }
        ASSERT_TRUE(ReachMenu(door));
        std::string raw = door.Raw();
        EXPECT_EQ(raw.find(kSecondProbe) != std::string::npos, c.answerAnsi);
        EXPECT_NE(raw.find('\xDA'), std::string::npos) << "the intro box is not in CP437";
        EXPECT_EQ(raw.find("\xE2\x94\x8C"), std::string::npos);
        ASSERT_TRUE(door.Send("c"));
        EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    }
}

}  // namespace
}  // namespace e2e
