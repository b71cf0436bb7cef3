// `trovander --check`: the real door run on a node without a terminal, a good node and each fault a
// sysop makes: the exit code, the line that names the file, and the node left byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// How the check is started: the environment's changes, the program, the user.
struct CheckStart {
    std::string env;                // "NAME=value ..." put before the program
    std::string program = TROVANDER_BIN;
    bool asNobody = false;          // run as user nobody (the tests run as root, who may write anything)
};

// The check run in the node's folder, with no terminal: stdin from /dev/null, stdout and stderr read,
// stderr kept outside the node so that its listing stays as it was.
ShellRun RunCheck(const Node& node, const CheckStart& start, const TempDir& outside) {
    std::string program = start.program;
    std::string runAs;
    if (start.asNobody && geteuid() == 0) {
        program = ProgramsForAnyUser(outside) + "/trovander";
        runAs = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    std::string err = outside.Path("check-stderr.log");
    std::string command = "cd '" + node.dir.path + "' && exec setsid -w env " + start.env + " " + runAs + "'" + program +
                          "' --check trovd.cfg </dev/null 2>'" + err + "'";
    return RunShell(command, err);
}

// Every name in the folder (and below), its kind, mode and bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        auto status = fs::symlink_status(entry.path());
        std::string what = std::to_string(int(status.type())) + " " + std::to_string(int(status.permissions()));
        if (fs::is_regular_file(status)) what += " " + ReadFile(entry.path().string());
        found[entry.path().string()] = what;
    }
    return found;
}

TEST(Check, GoodNodeIsReportedServableAndLeftAsItWas) {
    Node node;
    node.Write();
    TempDir outside;
    auto before = Snapshot(node.dir.path);
    ShellRun run = RunCheck(node, {}, outside);
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("ok: the drop file DOOR.SYS: a DOOR.SYS for the caller ADA CALLER, 60 minutes granted"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("ok: the caller's line: port 1, the door's standard input and output"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("it would not be refused as local"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("problem:"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("warning:"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("\nverdict: a caller could be served\n")) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Snapshot(node.dir.path), before);
}

// Each fault on an otherwise good node: the exit code, a line that names the file and says what to do,
// and nothing of the node changed (no MARLST.ERR, no file made or rewritten).
struct Fault {
    const char* what;
    std::function<void(Node&)> make;
    CheckStart start;
    int code;
    std::string line;  // a line of the report starts with this
    int problems = 1;
};

void ReplaceLine(Node& node, const std::string& name, int number, const std::string& text) {
    std::vector<std::string> lines = CrLfLines(ReadFile(node.Path(name)));
    lines[size_t(number) - 1] = text;
    WriteFile(node.Path(name), Lines(lines));
}

// An unwritable node for nobody: the folder readable and enterable, its files open to all.
void FolderReadOnlyForOthers(Node& node) {
    for (const auto& entry : fs::directory_iterator(node.dir.path)) fs::permissions(entry.path(), fs::perms(0666));
    fs::permissions(node.dir.path, fs::perms(0555));
}

void FolderOpenToOthers(Node& node) {
    for (const auto& entry : fs::directory_iterator(node.dir.path)) fs::permissions(entry.path(), fs::perms(0666));
    fs::permissions(node.dir.path, fs::perms(0777));
}

TEST(Check, EachFaultIsNamedWithItsFile) {
    const std::string binOnly = "PATH=/nonexistent";
    const Fault faults[] = {
        {"configuration file missing", [](Node& n) { fs::remove(n.Path("trovd.cfg")); }, {}, 1,
         "problem: File not found (error 53) with the configuration file trovd.cfg: check that it is there"},
        {"configuration file short",
         [](Node& n) { WriteFile(n.Path("trovd.cfg"), Lines({"DOOR.SYS", "Sample BBS", "Sam", "Sysop", "caller.rec", "special.zip"})); },
         {}, 1, "problem: the configuration file trovd.cfg ends after line 6, and the door reads 8: "},
        {"drop file of no known format", [](Node& n) { ReplaceLine(n, "trovd.cfg", 1, "NODE.INF"); }, {}, 1,
         "problem: the drop file NODE.INF on line 1 of trovd.cfg is of no known format: its name must end in"},
        {"drop file missing", [](Node& n) { fs::remove(n.Path("DOOR.SYS")); }, {}, 1,
         "problem: File not found (error 53) with the drop file DOOR.SYS: check that it is there"},
        {"drop file short", [](Node& n) { WriteFile(n.Path("DOOR.SYS"), "COM1:\r\n"); }, {}, 1,
         "problem: the drop file DOOR.SYS holds 7 bytes, too few to be one: check what the BBS writes there"},
        {"local session on a stdio line", [](Node& n) { ReplaceLine(n, "DOOR.SYS", 1, "COM0:"); }, {}, 1,
         "problem: DOOR.SYS DOOR.SYS says the caller is local (line 1 \"COM0:\"), but the caller's line is the door's "
         "standard input/output: not run; start the door with LOCAL"},
        {"line device missing", [](Node&) {}, {.env = "MARLSTONE_COM1=/dev/no-such-line"}, 1,
         "problem: the caller's line: MARLSTONE_COM1 names /dev/no-such-line, which cannot be opened: No such file or "
         "directory: the door would stop with error 68; set MARLSTONE_COM1 to the caller's device"},
        {"caller record missing", [](Node& n) { fs::remove(n.Path("caller.rec")); }, {}, 1,
         "problem: File not found (error 53) with the caller record file caller.rec: check that it is there"},
        {"required file missing", [](Node& n) { fs::remove(n.Path("special.zip")); }, {}, 1,
         "problem: File not found (error 53) with the required file special.zip: check that it is there and that its "
         "name is right; no caller could download it"},
        {"required file a folder",
         [](Node& n) {
             fs::remove(n.Path("special.zip"));
             fs::create_directory(n.Path("special.zip"));
         },
         {}, 1, "problem: Path/File access error (error 75) with the required file special.zip: it cannot be used as a file"},
        {"required file unreadable",
         [](Node& n) {
             FolderOpenToOthers(n);
             fs::permissions(n.Path("special.zip"), fs::perms::none);
         },
         {.asNobody = true}, 1,
         "problem: Permission denied (error 70) with the required file special.zip: the door's user may not open it"},
        {"node folder not writable", FolderReadOnlyForOthers, {.asNobody = true}, 1,
         "problem: the folder @ may not be written by user nobody, and the door writes the caller list trovd.dat, "
         "the sysop notice lastcall.txt, the error log MARLST.ERR, the drop file DOOR.SYS, the caller record file "
         "caller.rec and the bulletin trovd.bbs there"},
        {"engines not on PATH", [](Node&) {}, {.env = binOnly}, 1,
         "problem: sz, the engine dsz runs for ZModem and Moby-Turbo, is not on PATH (/nonexistent): install lrzsz", 3},
        {"dsz neither beside the door nor on PATH",
         [](Node& n) { fs::copy_file(TROVANDER_BIN, n.Path("../" + fs::path(n.dir.path).filename().string() + "-door")); },
         {.env = "PATH=/usr/bin:/bin", .program = "@-door"}, 1,
         "problem: dsz, which sends the file, is neither beside trovander nor on PATH"},
        {"helpfile.txt missing", [](Node& n) { fs::remove(n.Path("helpfile.txt")); }, {}, 0,
         "warning: helpfile.txt is not there or cannot be read: the help screen shows \"File not found!\""},
        {"sendform.txt missing", [](Node& n) { fs::remove(n.Path("sendform.txt")); }, {}, 0,
         "warning: sendform.txt is not there or cannot be read: the download offer shows \"File not found!\""},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        Node node;
        node.Write();
        fault.make(node);
        CheckStart start = fault.start;
        std::string line = fault.line;
        if (start.program == "@-door") start.program = node.dir.path + "-door";
        if (size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, fs::canonical(node.dir.path).string());
        TempDir outside;
        auto before = Snapshot(node.dir.path);
        ShellRun run = RunCheck(node, start, outside);
        EXPECT_EQ(run.code, fault.code) << run.out << run.err;
        EXPECT_NE(("\n" + run.out).find("\n" + line), std::string::npos) << run.out;
        std::string verdict = fault.code == 0 ? "verdict: a caller could be served (1 warning)"
                                              : "verdict: no caller could be served: " + std::to_string(fault.problems) +
                                                    (fault.problems == 1 ? " problem" : " problems") + " to mend";
        EXPECT_TRUE(run.out.ends_with("\n" + verdict + "\n")) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Snapshot(node.dir.path), before);
        fs::permissions(node.dir.path, fs::perms(0700));
        if (start.program != TROVANDER_BIN && !start.asNobody) fs::remove(start.program);
    }
}

// Another process holds the caller list's lock: named; the check's own look at the lock is given back
// at once, so the holder keeps it and takes it again after.
TEST(Check, ListLockHeldByAnotherProcessIsNamed) {
    Node node;
    node.Write();
    WriteFile(node.Path("trovd.dat"), "ADA CALLER\r\n");
    TempDir outside;
    int held = open(node.Path("trovd.dat").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    auto before = Snapshot(node.dir.path);
    ShellRun run = RunCheck(node, {}, outside);
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find("\nproblem: the caller list trovd.dat is locked by another process: "), std::string::npos)
        << run.out;
    EXPECT_EQ(Snapshot(node.dir.path), before);
    close(held);
    run = RunCheck(node, {}, outside);
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("\nok: the caller list trovd.dat: not locked\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace e2e
