// The sample node the end-to-end tests run the door in.
#include "Node.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cstdlib>

namespace e2e {

// Builds the node folder a test runs the door in, drives the caller through a session and checks
// what the door left behind. The constructor fills the DOOR.SYS lines in memory only; Write puts
// them and the companion files on disk, so a test changes fields between the two. The checks
// compare the files read back with doorSys, which must therefore still hold what was written. The
// steps that drive the caller return an AssertionResult and stop at the first one that fails.
Node::Node(const std::string& speed) {
    doorSys = {
        "COM1:", speed, "8", "1", "38400", "Y", "N", "N", "N", "ADA CALLER", "RIVERTON, WY", "307-555-0100",
        "307-555-0101", "SECRET", "20", "42", "12/20/26", "3600", "60", "GR", "24", "N", "1,2,3", "1",
        "12/31/27", "17", "Z", "3", "12", "0", "2000", "01/02/70", "C:\\BBS\\MAIN\\", "C:\\BBS\\GEN\\",
        "SAM SYSOP", "ADA", "00:00", "Y", "N", "Y", "7", "0", "12/20/26", "10:00", "09:00", "99", "0", "120",
        "4096", "", "3", "5",
    };
}

std::string Node::DoorSysBytes() const { return Lines(doorSys, lineEnd); }

// Writes each file from the current fields, so a test that replaces one, as UseTelnetDoor32 does
// with trovd.cfg, must do so after this call. The configuration names DOOR.SYS whatever
// doorSysName holds.
void Node::Write() const {
    WriteFile(Path("trovd.cfg"),
              Lines({"DOOR.SYS", "Sample BBS", "Sam", "Sysop", "caller.rec", "special.zip", "30", "trovd.bbs"}, "\r\n"));
    WriteFile(Path(doorSysName), DoorSysBytes());
    WriteFile(Path("caller.rec"), Lines({"ADA CALLER", "RIVERTON, WY", "line 3"}, "\r\n"));
    std::vector<std::string> help;
    for (int n = 1; n <= 30; ++n) help.push_back("Help line " + std::to_string(n));
    WriteFile(Path("helpfile.txt"), Lines(help, "\r\n"));
    WriteFile(Path("sendform.txt"), Lines({"The sysop's special file follows."}, "\r\n"));
    WriteFile(Path("trovd.def"), "E      0     0 bps    0 cps   0 errors     0    0 NO-TRANSFER-LOG 0\r\n");
    std::string file;
    // Without i / 13 the bytes would repeat every 256: byte 0 is 0, and byte 256 is 19 (256 / 13)
    // rather than 0 again.
    for (int i = 0; i < 40000; ++i) file += char((i * 7919 + i / 13) & 0xFF);
    WriteFile(Path("special.zip"), file);
}

StartOptions Node::Options(bool answerAnsi) const {
    StartOptions options;
    options.program = TROVANDER_BIN;
    options.args = {"trovd.cfg"};
    options.folder = dir.path;
    options.answerAnsi = answerAnsi;
    return options;
}

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + end;
    return bytes;
}

StartOptions UnderFaketime(StartOptions options, const std::string& when, const std::string& program) {
    // The new arguments go in front of the door's own, giving "-f <when> <program> trovd.cfg"; the
    // program set in the options before is dropped.
    options.args.insert(options.args.begin(), {"-f", when, program});
    options.program = "/usr/bin/faketime";
    return options;
}

std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t from = 0;
    // Empty lines are kept: "a\r\n\r\nb" gives "a", "" and "b".
    for (size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(bytes.substr(from, at - from));
    // Only an unterminated last line is added here, so a file ending in CR LF gains no extra empty
    // entry and 52 written lines read back as 52.
    if (from < bytes.size()) lines.push_back(bytes.substr(from));
    return lines;
}

void ExpectDoorSysWrittenBack(const Node& node, const std::string& name) {
    std::vector<std::string> lines = CrLfLines(ReadFile(node.Path(name)));
    // Stops here on a wrong count, since the loop indexes all 52 lines.
    ASSERT_EQ(lines.size(), 52u) << Escaped(ReadFile(node.Path(name)));
    for (size_t i = 0; i < 52; ++i) {
        if (i == 16)
            EXPECT_EQ(lines[i], "12-20-26");
        else if (i == 17)
            EXPECT_EQ(lines[i], std::to_string(std::atoi(lines[18].c_str()) * 60)) << "seconds left";
        else if (i == 18)
            EXPECT_TRUE(lines[i] == "60" || lines[i] == "59") << "minutes left " << lines[i];
        else
            EXPECT_EQ(lines[i], node.doorSys[i]) << "line " << i + 1;
    }
}

void ExpectStoppedBeforeTheSession(DoorProcess& door, const Node& node, const std::string& logged) {
    ExitResult exit = door.WaitExit(30);
    ASSERT_TRUE(exit.ended) << door.Describe();
    EXPECT_EQ(exit.signal, 0);
    std::string log = ReadFile(node.Path("MARLST.ERR"));
    if (logged.empty()) {
        EXPECT_EQ(exit.code, 0);
        EXPECT_EQ(log, "");
    } else {
        EXPECT_EQ(exit.code, 1);
        EXPECT_EQ(log.substr(0, logged.size()), logged) << Escaped(log);
        // The exact length rules out a second entry after the first, which the prefix check alone
        // would let through.
        EXPECT_EQ(log.size(), logged.size() + 24u);  // date, " AT ", time, CR LF
    }
    EXPECT_EQ(door.Raw(), "");
}

// The node must already be written, with the bad file in place or removed.
void ExpectBadFileEnds(const Node& node, const BadFile& c) {
    bool missing = c.bytes.empty();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ExitResult exit = door.WaitExit(30);
    ASSERT_TRUE(exit.ended) << door.Describe();
    EXPECT_EQ(exit.signal, 0);
    EXPECT_EQ(exit.code, c.exitCode) << door.Describe();
    std::string log = ReadFile(node.Path("MARLST.ERR"));
    EXPECT_EQ(log.substr(0, std::string(c.logged).size()), c.logged) << Escaped(log);
    if (c.exitCode == 0) {
        EXPECT_EQ(log, "");
    }
    // Existence is checked apart from the contents, so a missing file that the door created empty
    // is caught.
    EXPECT_EQ(PathExists(node.Path(c.name)), !missing);
    EXPECT_EQ(ReadFile(node.Path(c.name)), c.bytes);
    EXPECT_EQ(door.Raw(), "");  // the caller is sent nothing
}

void ExpectDoorSysBack(const Node& node, std::map<int, std::string> changed) {
    std::vector<std::string> lines = CrLfLines(ReadFile(node.Path("DOOR.SYS")));
    ASSERT_EQ(lines.size(), 52u) << Escaped(ReadFile(node.Path("DOOR.SYS")));
    changed.emplace(17, "12-20-26");
    // The seconds left go back with the minutes left.
    if (changed.count(19)) changed.emplace(18, std::to_string(std::stoi(changed[19]) * 60));
    for (int n = 1; n <= 52; ++n) {
        auto it = changed.find(n);
        EXPECT_EQ(lines[size_t(n - 1)], it != changed.end() ? it->second : node.doorSys[size_t(n - 1)]) << "line " << n;
    }
}

testing::AssertionResult SysopTerminalGivenBack(DoorProcess& door) {
    termios modes{};
    // The pty's modes are read through the harness's side of the sysop's terminal.
    if (tcgetattr(door.terminals[1].master, &modes) != 0) return testing::AssertionFailure() << "no sysop terminal";
    // Both line mode and echo must be on, and output processing too; one flag left off is a
    // failure.
    if ((modes.c_lflag & (ICANON | ECHO)) != (ICANON | ECHO) || (modes.c_oflag & OPOST) == 0)
        return testing::AssertionFailure() << "terminal left in raw modes, lflag " << std::hex << modes.c_lflag;
    return testing::AssertionSuccess();
}

testing::AssertionResult ReachMenu(DoorProcess& door) {
    if (auto r = door.WaitForText("Press <ENTER> to Continue"); !r) return r << door.Describe();
    if (auto r = door.Send("\r"); !r) return r;
    return door.WaitForText("Please enter your selection now:") << door.Describe();
}

testing::AssertionResult CallerLeaves(DoorProcess& door) {
    if (auto r = door.Send("c"); !r) return r;
    if (auto r = door.WaitForText("The Fenwold BBS is the world's exclusive home of Trovander"); !r)
        return r << door.Describe();
    if (auto r = door.ExitsWith(0); !r) return r << door.Describe();
    // Looked at only after the exit, so an error logged while the door shuts down is seen too.
    if (PathExists(door.folder + "/MARLST.ERR"))
        return testing::AssertionFailure() << "logged: " << ReadFile(door.folder + "/MARLST.ERR");
    return testing::AssertionSuccess();
}

testing::AssertionResult CallerLeavesFromTheMenu(DoorProcess& door) {
    if (auto r = ReachMenu(door); !r) return r;
    return CallerLeaves(door);
}

testing::AssertionResult Answer(DoorProcess& door, std::string_view keys, std::string_view shown) {
    // Marked before the keys go out, so the same text shown earlier cannot match and a quick
    // answer is not missed.
    size_t from = door.Raw().size();
    if (auto sent = door.Send(keys); !sent) return sent;
    if (auto seen = door.WaitForRaw(shown, from); !seen) return seen << door.Describe();
    return testing::AssertionSuccess();
}

}  // namespace e2e
