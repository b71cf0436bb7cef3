// Sessions started from PCBoard's binary drop files, end to end: the sysop's flag and key help on the
// status rows, Alt-X and Alt-N written back into PCBOARD.SYS, a USERS.SYS session, and the bad files
// that end a session before it starts.
#include <gtest/gtest.h>

#include <cstdio>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {


// A record filled with a pattern, the fields laid over it.
struct Layout {
    std::string bytes;
    explicit Layout(size_t size) : bytes(size, '\0') {
        for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + 17) & 0xFF);
    }
    Layout& Text(size_t offset, std::string_view text) {
        bytes.replace(offset, text.size(), text);
        return *this;
    }
    Layout& Int16(size_t offset, int value) {
        bytes[offset] = char(value & 0xFF);
        bytes[offset + 1] = char((value >> 8) & 0xFF);
        return *this;
    }
};

std::string Padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// Node 7, COM1, 38400 with error correction, ADA CALLER logged on at 10:00 with 60 minutes, user record 3.
Layout PcboardSys() {
    Layout r(128);
    r.Text(0, "-1").Text(2, " 0").Text(4, " 0").Text(6, " 0").Text(8, " ").Text(9, "-1").Text(11, "Y").Text(12, " ");
    r.Text(13, "38400").Text(18, "38400").Int16(23, 3).Text(25, Padded("ADA", 15)).Int16(52, 600).Int16(54, 0);
    r.Text(56, "10:00").Int16(63, 1024).Text(80, "ENG ").Text(84, Padded("ADA CALLER", 25)).Int16(109, 60);
    r.bytes[111] = 7;
    r.bytes[125] = '1';
    return r;
}

// Three callers; the third last called on 26-12-20, level 20, 42 calls, 3 up, 12 down.
std::string UserFile() {
    std::string file;
    for (int n = 1; n <= 3; ++n) {
        Layout r(400);
        r.Text(87, n == 3 ? "261220" : "880101").Int16(108, n == 3 ? 42 : 1).Int16(111, n == 3 ? 3 : 1);
        r.Int16(113, n == 3 ? 12 : 1);
        r.bytes[107] = char(n == 3 ? 20 : 5);
        file += r.bytes;
    }
    return file;
}

std::string PcboardDat(const std::string& userFile, int lineCount = 90) {
    std::string bytes;
    for (int n = 1; n <= lineCount; ++n) bytes += (n == 29 ? userFile : "line " + std::to_string(n)) + "\r\n";
    return bytes;
}

// The node with `configured` as its drop file, and PCBoard's files beside it.
void SetUpPcboardNode(Node& node, const std::string& configured, const std::string& pcbSys) {
    node.Write();
    std::remove(node.Path("DOOR.SYS").c_str());
    std::string config;
    for (const char* line : {"", "Sample BBS", "Sam", "Sysop", "caller.rec", "special.zip", "30", "trovd.bbs"})
        config += (*line ? line : configured) + std::string("\r\n");
    WriteFile(node.Path("trovd.cfg"), config);
    WriteFile(node.Path("PCBOARD.SYS"), pcbSys);
    WriteFile(node.Path("PCBOARD.DAT"), PcboardDat(node.Path("USERS")));
    WriteFile(node.Path("USERS"), UserFile());
}

testing::AssertionResult ReachMenu(DoorProcess& door, bool sysop) {
    if (auto r = ReachMenu(door); !r || !sysop) return r;
    return door.WaitForText("Please enter your selection now:", Screen::Sysop) << door.Describe();
}

TEST(Pcboard, SysopFlagOnTheStatusRowGoesBackIntoPcboardSys) {
    Node node;
    const std::string pcbSys = PcboardSys().bytes;
    SetUpPcboardNode(node, "PCBOARD.SYS", pcbSys);
    StartOptions options = UnderFaketime(node.Options());
    options.line = LineSetup::DeviceAndSysop;
    DoorProcess door;
    ASSERT_TRUE(door.Start(options));
    ASSERT_TRUE(ReachMenu(door, true));

    // The caller's rows: the sysop flag (none yet) blinks at column 74; the statistics are the user file's.
    auto row24 = [](char flag) {
        return Padded(Padded(Padded("7 (38400E) ADA CALLER", 31) + "Trovander v3.5", 70) + " 30", 73) + flag + "10:00 ";
    };
    EXPECT_EQ(door.FullRow(24, Screen::Sysop), row24(' ')) << door.Dump(Screen::Sysop);
    EXPECT_EQ(door.FullRow(25, Screen::Sysop),
              Padded(Padded("G (12-20-26)  Sec(3)=20   Times On=42  Up:Dn=3:12", 59) + "HOME=Help", 70) + " 60 10:30 ");
    EXPECT_TRUE(door.CellAt(24, 74, Screen::Sysop).blink);
    EXPECT_FALSE(door.CellAt(24, 73, Screen::Sysop).blink);

    ASSERT_TRUE(door.TypeSysop("\x1bx"));
    ASSERT_TRUE(door.WaitUntil([&] { return door.FullRow(24, Screen::Sysop) == row24('X'); }, "flag X"))
        << door.Dump(Screen::Sysop);
    EXPECT_TRUE(door.CellAt(24, 74, Screen::Sysop).blink);

    ASSERT_TRUE(door.TypeSysopKey(VTERM_KEY_HOME));
    ASSERT_TRUE(door.WaitForText("F10=Chat", Screen::Sysop));
    EXPECT_EQ(door.FullRow(24, Screen::Sysop),
              "7 ALT-N = NEXT   ALT-X = DOS    \u2191 = Time+   \u2193 = Time-   \u2192 = Level+   \u2190 = Level- ");
    EXPECT_EQ(door.FullRow(25, Screen::Sysop),
              "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat ");

    // Alt-N takes the place of Alt-X and puts the caller's rows back.
    ASSERT_TRUE(door.TypeSysop("\x1bn"));
    ASSERT_TRUE(door.WaitUntil([&] { return door.FullRow(24, Screen::Sysop) == row24('N'); }, "flag N"))
        << door.Dump(Screen::Sysop);

    ASSERT_TRUE(CallerLeaves(door));
    // Only byte 8 (the flag) and the minutes changed: 30 used, 60 left.
    std::string want = pcbSys;
    want[8] = 'N';
    want[54] = 30;
    EXPECT_EQ(Escaped(ReadFile(node.Path("PCBOARD.SYS"))), Escaped(want));
    EXPECT_EQ(ReadFile(node.Path("USERS")), UserFile());
}

TEST(Pcboard, ShortUsersSysRunsAndIsWrittenBackWhole) {
    Node node;
    const std::string pcbSys = PcboardSys().bytes;
    SetUpPcboardNode(node, "USERS.SYS", pcbSys);
    WriteFile(node.Path("USERS.SYS"), "0123456789");
    DoorProcess door;
    ASSERT_TRUE(door.Start(UnderFaketime(node.Options())));
    ASSERT_TRUE(ReachMenu(door, false));
    ASSERT_TRUE(CallerLeaves(door));

    std::string want = "0123456789" + std::string(248, '\0');
    want[39] = 1;
    want.replace(134, 6, "10:30 ");
    EXPECT_EQ(Escaped(ReadFile(node.Path("USERS.SYS"))), Escaped(want));
    std::string pcbWant = pcbSys;
    pcbWant[54] = 30;
    EXPECT_EQ(Escaped(ReadFile(node.Path("PCBOARD.SYS"))), Escaped(pcbWant));
}

TEST(Pcboard, BadFilesEndBeforeTheSessionAndChangeNothing) {
    struct Case {
        const char* name;
        std::string pcbSys;
        int datLines;
        std::string logged;  // the start of the MARLST.ERR line; "" for none
    } cases[] = {
        {"PCBOARD.SYS of 100 bytes", PcboardSys().bytes.substr(0, 100), 90, ""},
        {"user record 0", PcboardSys().Int16(23, 0).bytes, 90, "Marlstone: ERROR #  63  in Line 0  ON "},
        {"PCBOARD.DAT of 28 lines", PcboardSys().bytes, 28, "Marlstone: ERROR #  62  in Line 0  ON "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        SetUpPcboardNode(node, "PCBOARD.SYS", c.pcbSys);
        WriteFile(node.Path("PCBOARD.DAT"), PcboardDat(node.Path("USERS"), c.datLines));
        const std::string datBefore = ReadFile(node.Path("PCBOARD.DAT"));
        StartOptions options = node.Options();
        options.line = LineSetup::DeviceAndSysop;
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        ExpectStoppedBeforeTheSession(door, node, c.logged);
        EXPECT_EQ(ReadFile(node.Path("PCBOARD.SYS")), c.pcbSys);
        EXPECT_EQ(ReadFile(node.Path("PCBOARD.DAT")), datBefore);
        EXPECT_EQ(ReadFile(node.Path("USERS")), UserFile());
    }
}

}  // namespace
}  // namespace e2e
