// A caller reaches the door's menus over a real line: the real trovander on a pty, the caller's screen
// read through a terminal emulator, and the drop file it writes back.
#include <gtest/gtest.h>

#include <csignal>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

// Intro: the box and its lines centred from row 1, bright cyan; the pause prompt at row 23.
void ExpectIntro(DoorProcess& door) {
    // A failed wait returns from this helper alone, so the calling test still carries on.
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
    // Six blanks put the box's left corner in column 7; with 64 dashes between, the right corner
    // lands in column 72: 66 characters centred in 80 columns.
    EXPECT_EQ(door.FullRow(1).substr(0, 6), "      ");
    EXPECT_EQ(door.Row(1), "      \u250c" + [] { std::string s; for (int i = 0; i < 64; ++i) s += "\u2500"; return s; }() + "\u2510");
    EXPECT_EQ(door.Row(2), "      \u2502     Your SysOp wants to make sure you have a special file!     \u2502");
    EXPECT_EQ(door.Row(5), "                    This program will send you that file.");
    EXPECT_EQ(door.CellAt(2, 13).fg, 11);
    EXPECT_EQ(door.Row(23), "                          Press <ENTER> to Continue");
    // The prompt starts in column 27, so column 28 is the "r" of "Press" and column 34 the "E"
    // inside the angle brackets: plain text is steady bright red, the key's name blinking white.
    Cell prompt = door.CellAt(23, 28), enter = door.CellAt(23, 34);
    EXPECT_EQ(prompt.fg, 12);
    EXPECT_FALSE(prompt.blink);
    EXPECT_EQ(enter.ch, U'E');
    EXPECT_EQ(enter.fg, 15);
    EXPECT_TRUE(enter.blink);
}

// The whole visit in one session, since later steps depend on earlier ones: the welcome line
// belongs to the first menu only, and the drop file is compared after the exit, when the door can
// write no more.
TEST(DoorSpine, RemoteCallerGoesThroughTheMenus) {
    Node node;
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ExpectIntro(door);
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:")) << door.Describe();
    EXPECT_EQ(door.Row(4), "                        Welcome to the Trovander Door!");
    EXPECT_EQ(door.CellAt(4, 25).fg, 14);
    EXPECT_EQ(door.Row(9), "                         A: Download the required file.");
    EXPECT_EQ(door.CellAt(9, 26).fg, 3);

    // A wrong key: the message in blinking bright red, centred, then a cleared screen and the menu again.
    size_t before = door.Raw().size();
    ASSERT_TRUE(door.Send("x"));
    // The first menu's prompt is already in the stream, so the search starts at the old length;
    // without that offset the wait would succeed before the door had reacted to the key.
    ASSERT_TRUE(door.WaitForRaw("Please enter your selection now: ", before));
    std::string sent = door.Raw().substr(before);
    // The second sequence adds blinking to the bold red set by the first, as nothing resets the
    // attributes until the closing 0m.
    size_t message = sent.find("\x1b[1;31;40m\x1b[5;31;40mNot a vaild selection! Try Again! \x1b[0m");
    ASSERT_NE(message, std::string::npos) << Escaped(sent);
    // The last "f" before the message must be the final byte of a cursor positioning sequence. The
    // column is 23: the message is 34 characters with its trailing blank, and (80 - 34) / 2 = 23.
    EXPECT_EQ(sent.substr(0, message).rfind("f"), message - 1);  // positioned just before
    EXPECT_NE(sent.substr(0, message).find(";23f"), std::string::npos) << Escaped(sent.substr(0, message));
    // Searched from the message on, so that a clear sent before it does not count.
    size_t clear = sent.find("\x1b[1;37;40m\x1b[2J", message);
    ASSERT_NE(clear, std::string::npos);
    EXPECT_NE(sent.find("Trovander Main Menu Selections:", clear), std::string::npos);
    EXPECT_EQ(sent.find("Welcome to the Trovander Door!", clear), std::string::npos);

    // Help: 21 lines, the page prompt, the rest, the closing pause, the menu.
    ASSERT_TRUE(door.Send("b"));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue or <E> to Exit")) << door.Describe();
    EXPECT_NE(door.Raw().find("Help line 21\0\r\n", 0), std::string::npos);
    EXPECT_EQ(door.Raw().find("Help line 22"), std::string::npos);
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Help line 30"));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue"));
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Trovander Main Menu Selections:"));

    ASSERT_TRUE(door.Send("c"));
    ASSERT_TRUE(door.WaitForText("The Fenwold BBS is the world's exclusive home of Trovander")) << door.Describe();
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    ExpectDoorSysWrittenBack(node);
}

// The drop file must be found under its lower-case name and written back there: a DOOR.SYS beside
// it afterwards would mean a second file was made. The menu also takes its letter in upper case
// here.
TEST(DoorSpine, LfOnlyLowerCaseDropFile) {
    Node node;
    node.doorSysName = "door.sys";
    node.lineEnd = "\n";
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ExpectIntro(door);
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:"));
    ASSERT_TRUE(door.Send("C"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    EXPECT_FALSE(PathExists(node.Path("DOOR.SYS")));
    ExpectDoorSysWrittenBack(node, "door.sys");
}

// The hang-up comes while the menu waits for a key. It counts as a normal end: exit code 0, the
// drop file written back and no error log.
TEST(DoorSpine, HangUpSignalEndsThroughCarrierLoss) {
    Node node;
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue"));
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:"));
    door.Signal(SIGHUP);
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    ExpectDoorSysWrittenBack(node);
    EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
}

TEST(DoorSpine, TerminalWithoutAnsiGetsPlainText) {
    Node node;
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options(false)));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue"));
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:"));
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    std::string raw = door.Raw();
    // The probe is six bytes: form feed, blank and the four of the cursor position request. The
    // next search starts at offset 6 to pass the probe's own escape, and any later one, a colour
    // or a second probe, fails the test.
    ASSERT_EQ(raw.substr(0, 6), "\f \x1b[6n");
    EXPECT_EQ(raw.find('\x1b', 6), std::string::npos) << Escaped(raw.substr(0, 400));
    // Without positioning the prompt is centred with blanks and ends its line.
    EXPECT_NE(raw.find(std::string(27, ' ') + "Press <ENTER> to Continue\r\n"), std::string::npos);
}

// The named configuration file does not exist, which on a caller's line ends in error 53; with
// LOCAL the door must still reach its menu and log nothing.
TEST(DoorSpine, LocalRunOpensNoConfiguration) {
    TempDir dir;
    // Filled in by hand because no node is written: the folder starts empty.
    StartOptions options;
    options.program = TROVANDER_BIN;
    options.args = {"no-such.cfg", "LOCAL"};
    options.folder = dir.path;
    DoorProcess door;  // here the pty is the sysop's own terminal: nobody is on a line
    ASSERT_TRUE(door.Start(options));
    ASSERT_TRUE(door.WaitForText("Your SysOp wants to make sure you have a special file!")) << door.Describe();
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue"));
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:")) << door.Describe();
    EXPECT_NE(door.FullRow(24).find("(LOCAL) SysOp"), std::string::npos) << door.Dump();
    ASSERT_TRUE(door.Send("c"));
    ASSERT_TRUE(door.WaitForRaw("Returning you to DOS")) << door.Describe();
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    EXPECT_FALSE(PathExists(dir.Path("MARLST.ERR")));
}

// Some values are marks, not contents: config "-" deletes the file, and doorSys "node" or "irq"
// keeps the node's own DOOR.SYS and changes the node number or the environment instead.
struct BadInput {
    const char* name;
    std::string config;   // "" leaves the node's configuration
    std::string doorSys;  // "" leaves the node's DOOR.SYS
    std::string logged;   // expected MARLST.ERR line start, "" for none
};

TEST(DoorSpine, BadInputEndsWithItsMessageAndChangesNothing) {
    std::vector<std::string> thirty(30, "1"), bigNode;
    std::string thirtyLines;
    for (const std::string& l : thirty) thirtyLines += l + "\r\n";
    const BadInput cases[] = {
        {"missing configuration file", "-", "", "Marlstone: ERROR #  53  in Line 0  ON "},
        {"configuration of two lines", "DOOR.SYS\r\nSample BBS\r\n", "", "Marlstone: ERROR #  62  in Line 0  ON "},
        {"DOOR.SYS of 11 bytes", "", "COM1:\r\n240\r", ""},
        {"DOOR.SYS of 30 lines", "", thirtyLines, "Marlstone: ERROR #  62  in Line 0  ON "},
        {"node number 99999", "", "node", "Marlstone: ERROR #  6  in Line 0  ON "},
        // The number of "/%IRQ%" comes from the environment; one too large for it is an overflow.
        {"IRQ of 79200", "", "irq", "Marlstone: ERROR #  6  in Line 0  ON "},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        // The node number is the fourth line, and has to be changed before Write puts the file on
        // disk.
        if (c.doorSys == "node") node.doorSys[3] = "99999";
        node.Write();
        if (c.config == "-") std::remove(node.Path("trovd.cfg").c_str());
        else if (!c.config.empty()) WriteFile(node.Path("trovd.cfg"), c.config);
        if (!c.doorSys.empty() && c.doorSys != "node" && c.doorSys != "irq") WriteFile(node.Path("DOOR.SYS"), c.doorSys);
        // Read after the case's own changes, so the comparison at the end is with the bad file
        // exactly as the door met it.
        std::string dropBefore = ReadFile(node.Path("DOOR.SYS"));
        StartOptions options = node.Options();
        if (c.doorSys == "irq") {
            options.args.push_back("/%IRQ%");
            options.env.push_back("IRQ=79200");
        }
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        ExpectStoppedBeforeTheSession(door, node, c.logged);
        EXPECT_EQ(ReadFile(node.Path("DOOR.SYS")), dropBefore);
    }
}

}  // namespace
}  // namespace e2e
