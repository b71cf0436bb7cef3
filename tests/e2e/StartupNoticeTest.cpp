// What a door that cannot start says on standard error (one line: the file, the error, what to do), beside
// the MARLST.ERR line as logged; that it says nothing there when standard error is the caller's line; and
// the usage, also for a word that is no option.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

struct MissingFile {
    const char* what;
    const char* remove;    // the node's file taken away
    const char* logged;    // the MARLST.ERR line's start
    const char* notice;    // standard error's line
};

TEST(StartupNotice, MissingFileIsNamedOnStandardErrorAndLogged) {
    const MissingFile cases[] = {
        {"configuration", "trovd.cfg", "Marlstone: ERROR #  53  in Line 0",
         "trovander: File not found (error 53) with the configuration file trovd.cfg: check that it is there and that its name is right; "
         "logged in MARLST.ERR\n"},
        {"drop file", "DOOR.SYS", "Marlstone: ERROR #  53  in Line 0",
         "trovander: File not found (error 53) with the drop file DOOR.SYS: check that it is there and that its name is right; "
         "logged in MARLST.ERR\n"},
        {"caller record", "caller.rec", "Marlstone: ERROR #  53  in Line 0",
         "trovander: File not found (error 53) with the caller record file caller.rec: check that it is there and that its name is right; "
         "logged in MARLST.ERR\n"},
    };
    for (const MissingFile& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        node.Write();
        ASSERT_EQ(unlink(node.Path(c.remove).c_str()), 0);
        DoorProcess door;
        ASSERT_TRUE(door.Start(node.Options()));
        ExitResult exit = door.WaitExit(30);
        ASSERT_TRUE(exit.ended) << door.Describe();
        EXPECT_EQ(exit.code, 1);
        EXPECT_TRUE(ReadFile(node.Path("MARLST.ERR")).starts_with(c.logged)) << ReadFile(node.Path("MARLST.ERR"));
        EXPECT_EQ(door.StderrLog(), c.notice);
    }
}

// A configuration line that names a file of no known format: the specified stop, and the reason.
TEST(StartupNotice, UnknownDropFileNameIsExplained) {
    Node node;
    node.Write();
    WriteFile(node.Path("trovd.cfg"), "NODE.INF\r\nSample BBS\r\nSam\r\nSysop\r\ncaller.rec\r\nspecial.zip\r\n30\r\nx\r\n");
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ExpectStoppedBeforeTheSession(door, node, "");
    EXPECT_EQ(door.StderrLog(),
              "trovander: the drop file NODE.INF on line 1 of trovd.cfg is of no known format: its name must end in "
              "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT, DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, "
              "GTUSER.BBS, TRIBBS.SYS or DOOR32.SYS\n");
}

// A BBS that hands the door its caller on standard error too: the failure is logged, and the caller's
// line gets nothing, neither from the door nor in the notice's place.
TEST(StartupNotice, NothingGoesToStandardErrorWhenItIsTheCallersLine) {
    Node node;
    node.Write();
    ASSERT_EQ(unlink(node.Path("caller.rec").c_str()), 0);
    StartOptions options = node.Options();
    options.program = "/bin/sh";
    options.args = {"-c", std::string("exec \"$0\" trovd.cfg 2>&1"), TROVANDER_BIN};
    DoorProcess door;
    ASSERT_TRUE(door.Start(options));
    ExitResult exit = door.WaitExit(30);
    ASSERT_TRUE(exit.ended) << door.Describe();
    EXPECT_EQ(exit.code, 1);
    EXPECT_TRUE(ReadFile(node.Path("MARLST.ERR")).starts_with("Marlstone: ERROR #  53  in Line 0"));
    EXPECT_EQ(door.Raw().find("trovander:"), std::string::npos) << Escaped(door.Raw());
    EXPECT_EQ(door.Raw().find("File not found"), std::string::npos) << Escaped(door.Raw());
}

// The usage, for --help and for no arguments at all: exit code 2, and nothing opened or logged.
TEST(StartupNotice, HelpAndNoArgumentsPrintTheUsage) {
    TempDir dir;
    for (bool help : {true, false}) {
        SCOPED_TRACE(help ? "--help" : "no arguments");
        std::string command = std::string("cd '") + dir.path + "' && '" + TROVANDER_BIN + "'" +
                              (help ? " --help 2>/dev/null" : " 2>&1 >/dev/null");
        const ShellRun run = RunShell(command);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.out,
                  "usage: trovander CONFIGFILE [/N | /%IRQ%] [LOCAL] [CP437 | UTF8]\n"
                  "       trovander --check CONFIGFILE [/N]\n"
                  "       trovander --attach [NODEFOLDER]\n"
                  "       trovander --who [NODEFOLDER ...]\n");
        EXPECT_FALSE(PathExists(dir.Path("MARLST.ERR")));
    }
}

// trovander with these arguments (shell words) in the folder, with nothing on standard input.
ShellRun RunIn(const TempDir& dir, const std::string& args) {
    std::string command = std::string("cd '") + dir.path + "' && '" + TROVANDER_BIN + "' " + args +
                          " </dev/null 2>e2e-stderr.log";
    return RunShell(command, dir.Path("e2e-stderr.log"));
}

// A word starting with "--" in the configuration file's place that is no option: the usage on standard
// error, exit code 2, and no file opened or logged. A configuration file of such a name is reached as
// "./--name".
TEST(StartupNotice, UnknownOptionPrintsTheUsage) {
    const std::string usage =
        "usage: trovander CONFIGFILE [/N | /%IRQ%] [LOCAL] [CP437 | UTF8]\n"
        "       trovander --check CONFIGFILE [/N]\n"
        "       trovander --attach [NODEFOLDER]\n"
        "       trovander --who [NODEFOLDER ...]\n";
    const struct {
        const char* args;
        const char* word;
    } cases[] = {{"--checks trovd.cfg", "--checks"}, {"--whom", "--whom"}, {"-- trovd.cfg", "--"}, {"--HELP", "--HELP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Node node;
        node.Write();
        WriteFile(node.Path(c.word), ReadFile(node.Path("trovd.cfg")));
        ShellRun run = RunIn(node.dir, c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("trovander: unknown option ") + c.word +
                               " (a configuration file of that name is given as ./" + c.word + ")\n" + usage);
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
    }
    Node node;
    ShellRun run = RunIn(node.dir, "./--check");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(ReadFile(node.Path("MARLST.ERR")).starts_with("Marlstone: ERROR #  53  in Line 0"));
    EXPECT_EQ(run.err,
              "trovander: File not found (error 53) with the configuration file ./--check: check that it is there and "
              "that its name is right; logged in MARLST.ERR\n");
}

}  // namespace
}  // namespace e2e
