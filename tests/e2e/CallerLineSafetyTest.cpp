// The caller on the door's standard input and output never gets the sysop's console or a shell: a drop
// file that calls the session local proves nothing there, and LOCAL counts only as a word of its own.
// The BBS's hang-up signals end a local session as they end a remote one.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

// F5 as a terminal sends it, then a command line a shell would run.
const std::string kF5AndCommand = "\x1b[15~\x1bOtid >pwned\r";  // no menu letter in it

struct LocalDropFile {
    const char* what;
    const char* name;     // the drop file, as line 1 of the configuration names it
    std::string bytes;    // "" for the node's DOOR.SYS with this line 1
    const char* doorSysLine1;
    const char* saysLocal;  // what the explanation quotes
};

TEST(CallerLineSafety, LocalDropFileOnTheCallerLineIsNotRun) {
    const std::string dorinfo = Lines({"Fenwold BBS", "ORVEL", "TAMSIN", "COM0", "38400 BAUD,N,8,1", "0", "ADA",
                                       "CALLER", "RIVERTON, WY", "1", "20", "60"});
    const LocalDropFile cases[] = {
        {"DOOR.SYS on COM0:", "DOOR.SYS", "", "COM0:", "DOOR.SYS DOOR.SYS says the caller is local (line 1 \"COM0:\")"},
        {"DOOR.SYS on COM1 without the colon", "DOOR.SYS", "", "COM1",
         "DOOR.SYS DOOR.SYS says the caller is local (line 1 \"COM1\")"},
        {"DORINFO1.DEF on COM0", "DORINFO1.DEF", dorinfo, nullptr,
         "DORINFOx.DEF DORINFO1.DEF says the caller is local (line 4 \"COM0\")"},
    };
    for (const LocalDropFile& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        if (c.doorSysLine1) node.doorSys[0] = c.doorSysLine1;
        node.Write();
        WriteFile(node.Path("trovd.cfg"),
                  Lines({c.name, "Sample BBS", "Sam", "Sysop", "caller.rec", "special.zip", "30", "trovd.bbs"}));
        if (!c.bytes.empty()) WriteFile(node.Path(c.name), c.bytes);
        const std::string dropFile = ReadFile(node.Path(c.name));

        // Typed before the door starts: the door ends at once, and keys sent after it has ended would
        // never be echoed.
        StartOptions options = node.Options();
        options.typedAhead = kF5AndCommand;
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        ExitResult exit = door.WaitExit();
        ASSERT_TRUE(exit.ended) << door.Describe();
        EXPECT_EQ(exit.code, 1) << door.Describe();
        EXPECT_TRUE(door.NoStrayProcess());
        // Nothing of the console, nothing at all, reached the caller: what the caller's screen shows is
        // the pty's own echo of the keys (the door never took the line). No shell ran the command.
        EXPECT_EQ(door.Raw(), "^[[15~^[Otid >pwned\r\n");
        EXPECT_FALSE(PathExists(node.Path("pwned")));
        EXPECT_EQ(ReadFile(node.Path(c.name)), dropFile);

        const std::string remedy = "start the door with LOCAL for a local session, or use a drop-file format whose port "
                                   "line the BBS writes right (the sysop's guide lists them)";
        const std::string said = std::string(c.saysLocal) + ", but the caller's line is the door's standard input/output";
        EXPECT_EQ(door.StderrLog(), "trovander: " + said + ": not run; " + remedy + "\n");
        std::string log = ReadFile(node.Path("MARLST.ERR"));
        const std::string logged = "Marlstone: NOT RUN: " + said + "; " + remedy + " ON ";
        EXPECT_EQ(log.substr(0, logged.size()), logged) << Escaped(log);
        EXPECT_EQ(log.size(), logged.size() + 24u) << Escaped(log);  // date, " AT ", time, CR LF
    }
}

// A node folder under a "local" folder is a remote session like any other: the caller gets the door's
// screens, no status line, and F5's bytes are only a caller's bytes.
TEST(CallerLineSafety, LocalInsideThePathIsNoLocalSession) {
    Node node;
    node.Write();
    WriteFile(node.Path("usr/local/bbs/trovd.cfg"), ReadFile(node.Path("trovd.cfg")));
    StartOptions options = node.Options();
    options.args = {node.Path("usr/local/bbs/trovd.cfg")};
    DoorProcess door;
    ASSERT_TRUE(door.Start(options));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
    ASSERT_TRUE(door.Send(kF5AndCommand));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:")) << door.Describe();
    EXPECT_EQ(door.Row(24), "") << door.Dump();
    EXPECT_EQ(door.Raw().find("F5=Shell"), std::string::npos);
    EXPECT_EQ(door.Raw().find("(38400"), std::string::npos);  // the status row's speed
    door.HangUp();
    EXPECT_TRUE(door.WaitSessionEnd());
    EXPECT_FALSE(PathExists(node.Path("pwned")));
    EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
    ExpectDoorSysWrittenBack(node);
}

// SIGHUP or SIGTERM from the BBS ends a local session at once, the normal way: exit code 0, and a drop
// file (here a DORINFO1.DEF on COM0, with the sysop's console free because port 1 is a device) written
// back.
TEST(CallerLineSafety, HangUpSignalsEndALocalSession) {
    for (int signal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal);
        {
            Node node;
            node.Write();
            StartOptions options = node.Options();
            options.args.push_back("LOCAL");
            DoorProcess door;
            ASSERT_TRUE(door.Start(options));
            ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
            door.Signal(signal);
            EXPECT_TRUE(door.ExitsWith(0, 5)) << door.Describe();
            // Said again on the terminal the door gave back, where it stays.
            EXPECT_TRUE(door.Raw().ends_with("\r\nReturning you to DOS\r\n")) << Escaped(door.Raw().substr(door.Raw().size() - 80));
            EXPECT_TRUE(door.WaitForText("Returning you to DOS")) << door.Dump();
        }
        {
            Node node;
            node.Write();
            WriteFile(node.Path("trovd.cfg"),
                      Lines({"DORINFO1.DEF", "Sample BBS", "Sam", "Sysop", "caller.rec", "special.zip", "30", "trovd.bbs"}));
            WriteFile(node.Path("DORINFO1.DEF"), Lines({"Fenwold BBS", "ORVEL", "TAMSIN", "COM0", "38400 BAUD,N,8,1", "0",
                                                        "ADA", "CALLER", "RIVERTON, WY", "1", "20", "60"}));
            StartOptions options = node.Options();
            options.line = LineSetup::DeviceAndSysop;
            DoorProcess door;
            ASSERT_TRUE(door.Start(options));
            ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue", Screen::Sysop)) << door.Describe();
            EXPECT_EQ(door.Raw(), "");  // a local session sends nothing down the line
            door.Signal(signal);
            EXPECT_TRUE(door.ExitsWith(0, 5)) << door.Describe();
            // The minutes left are 60, or 59 when a minute turned during the session.
            std::string back = ReadFile(node.Path("DORINFO1.DEF"));
            const std::string lines1To11 =
                "Fenwold BBS\r\nORVEL\r\nTAMSIN\r\nCOM0\r\n38400 BAUD,N,8,1\r\n0\r\nADA\r\nCALLER\r\nRIVERTON, WY\r\n"
                "1\r\n 20\r\n";
            EXPECT_TRUE(back == lines1To11 + " 60\r\n" || back == lines1To11 + " 59\r\n") << Escaped(back);
        }
    }
}

}  // namespace
}  // namespace e2e
