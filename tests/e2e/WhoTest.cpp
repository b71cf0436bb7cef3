// `trovander --who`, end to end: the real doors running on ptys, asked through their console sockets by
// the real `trovander --who`; an attached console (the real `trovander --attach` on a pty of its own)
// left as it was; stale sockets (nobody listening, a listener that never answers) within the bound.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

constexpr const char* kSocketName = "trovd.sock";
const std::string kHeader = "NODE  CALLER                    LEFT  SCREEN     SINCE  FOLDER\n";

struct Ran : ShellRun {
    double seconds = 0;
};

// `trovander --who` with these arguments (shell words) in the folder, nothing on standard input.
Ran Who(const std::string& folder, const std::string& args = "") {
    std::string command = "cd '" + folder + "' && '" + TROVANDER_BIN + "' --who " + args + " </dev/null 2>'" + folder +
                          "/who-stderr.log'";
    auto start = std::chrono::steady_clock::now();
    Ran run{RunShell(command, folder + "/who-stderr.log")};
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unlink((folder + "/who-stderr.log").c_str());
    return run;
}

// The door for a node, its caller on stdio, under the fixed clock (so it started at 10:30, 60 minutes left).
StartOptions DoorOn(Node& node, const std::string& number, const std::string& caller) {
    node.doorSys[3] = number;
    node.doorSys[9] = caller;
    node.Write();
    return UnderFaketime(node.Options());
}

void LinkFolder(const TempDir& root, const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), root.Path(name).c_str()), 0) << strerror(errno);
}

// Two nodes found below the current folder, each at its own screen; the caller's name shown as the PC
// shows its bytes, so an escape sequence in it cannot reach the sysop's terminal. Asking sends the callers
// nothing, and once the sessions have ended none is listed.
TEST(Who, ListsTheNodesRunningBelowTheFolderAndWhereTheyAre) {
    TempDir root;
    Node first, second;
    DoorProcess atIntro, atMenu;
    ASSERT_TRUE(atIntro.Start(DoorOn(first, "3", "ADA CALLER")));
    ASSERT_TRUE(atMenu.Start(DoorOn(second, "7", "B\x80" "B\x1b[2J")));
    ASSERT_TRUE(atIntro.WaitForText("Press <ENTER> to Continue")) << atIntro.Describe();
    ASSERT_TRUE(ReachMenu(atMenu));
    LinkFolder(root, "node3", first.dir.path);
    LinkFolder(root, "node7", second.dir.path);
    ASSERT_EQ(mkdir(root.Path("empty").c_str(), 0700), 0);
    const size_t sentBefore[] = {atIntro.Raw().size(), atMenu.Raw().size()};

    Ran found = Who(root.path);
    EXPECT_EQ(found.code, 0) << found.err;
    EXPECT_EQ(found.out, kHeader +
                             "   3  ADA CALLER                  60  intro      10:30  node3\n"
                             "   7  BÇB←[2J                     60  main menu  10:30  node7\n");
    EXPECT_EQ(found.err, "");

    // Named folders, in the order given.
    Ran named = Who(root.path, "'" + second.dir.path + "' empty");
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(named.out, kHeader + "   7  BÇB←[2J                     60  main menu  10:30  " + second.dir.path + "\n");

    EXPECT_EQ(atIntro.Raw().size(), sentBefore[0]) << Escaped(atIntro.Raw().substr(sentBefore[0]));
    EXPECT_EQ(atMenu.Raw().size(), sentBefore[1]) << Escaped(atMenu.Raw().substr(sentBefore[1]));
    EXPECT_TRUE(CallerLeavesFromTheMenu(atIntro));
    EXPECT_TRUE(CallerLeaves(atMenu));
    ExpectDoorSysWrittenBack(first);
    EXPECT_EQ(atIntro.StderrLog(), "");

    Ran none = Who(root.path);
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "no session is running\n");
    EXPECT_EQ(none.err, "");
}

// A console attached to the session keeps its screen and keys while --who asks the same socket.
TEST(Who, AnAttachedConsoleIsLeftAsItWas) {
    Node node;
    DoorProcess door;
    ASSERT_TRUE(door.Start(DoorOn(node, "5", "ADA CALLER")));
    ASSERT_TRUE(ReachMenu(door));
    StartOptions attach;
    attach.program = TROVANDER_BIN;
    attach.args = {"--attach", node.dir.path};
    attach.folder = "/";
    attach.line = LineSetup::Console;
    DoorProcess console;
    ASSERT_TRUE(console.Start(attach));
    ASSERT_TRUE(console.WaitUntil([&] { return console.FullRow(25, Screen::Sysop).find("HOME=Help") != std::string::npos; },
                                  "the console's status rows"))
        << console.Describe();
    ASSERT_TRUE(console.WaitForText("Please enter your selection now:", Screen::Sysop));
    const std::string shown = console.Raw(Screen::Sysop);

    Ran asked = Who(node.dir.path);
    EXPECT_EQ(asked.code, 0) << asked.err;
    EXPECT_EQ(asked.out, kHeader + "   5  ADA CALLER                  60  main menu  10:30  .\n");

    EXPECT_EQ(console.Raw(Screen::Sysop), shown);  // nothing drawn, nothing given back
    ASSERT_TRUE(console.TypeSysopKey(VTERM_KEY_HOME));
    EXPECT_TRUE(console.WaitForText("F10=Chat", Screen::Sysop)) << console.Dump(Screen::Sysop);
    EXPECT_TRUE(CallerLeaves(door));
    ExitResult ended = console.WaitExit();
    EXPECT_TRUE(ended.ended && ended.code == 0) << ended.Describe();
}

// A socket bound in the folder and listening (or not) as `setup` leaves it; the process that holds it.
struct Listener {
    pid_t pid = -1;
    ~Listener() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// In a child: bind trovd.sock in the folder as the user given (-1: this one), listen unless `listen`
// is false (then close it at once: a socket file nobody listens on), and never accept.
void Listen(Listener& holder, const std::string& folder, bool listening, uid_t as = uid_t(-1)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder + "/" + kSocketName;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    holder.pid = fork();
    ASSERT_GE(holder.pid, 0);
    if (holder.pid == 0) {
        // Only async-signal-safe calls.
        if (as != uid_t(-1) && (setresgid(as, as, as) != 0 || setresuid(as, as, as) != 0)) _exit(1);
        int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
        if (listening && listen(fd, 4) != 0) _exit(1);
        if (!listening) close(fd);
        (void)!write(ready[1], "r", 1);
        for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the listener did not start";
    close(ready[0]);
}

// A socket file with nobody behind it is no session; a listener that never answers is a busy session,
// listed as such once the shared wait is over (a hang would never end); a socket of another user is
// not trusted.
TEST(Who, StaleSocketsAreAnsweredWithinTheBound) {
    TempDir root;
    for (const char* name : {"dead", "mute", "foreign"}) ASSERT_EQ(mkdir(root.Path(name).c_str(), 0700), 0);
    Listener dead, mute, foreign;
    Listen(dead, root.Path("dead"), false);
    Listen(mute, root.Path("mute"), true);
    ASSERT_TRUE(PathExists(root.Path("dead/trovd.sock")));
    const std::string busy = kHeader + "   ?  (no answer: busy)            ?  ?          ?      mute\n";

    Ran alone = Who(root.path, "dead");
    EXPECT_EQ(alone.code, 0) << alone.err;
    EXPECT_EQ(alone.out, "no session is running\n");

    Ran both = Who(root.path);
    EXPECT_EQ(both.code, 0) << both.err;
    EXPECT_EQ(both.out, busy);
    EXPECT_LT(both.seconds, 5.0) << "a listener that never answers held --who";

    if (geteuid() != 0) GTEST_SKIP() << "a socket of another user needs root";
    // Open to the other user, as a shared node folder would be.
    ASSERT_EQ(chmod(root.path.c_str(), 0711), 0);
    ASSERT_EQ(chmod(root.Path("foreign").c_str(), 0777), 0);
    Listen(foreign, root.Path("foreign"), true, 65534);
    Ran untrusted = Who(root.path, "foreign mute");
    EXPECT_EQ(untrusted.code, 1);
    EXPECT_EQ(untrusted.err, "trovander: cannot ask foreign: its socket belongs to neither you nor the folder's owner\n");
    EXPECT_EQ(untrusted.out, busy);
}

}  // namespace
}  // namespace e2e
