// Tests of the command interpreter: the DOS built-ins on real files, programs started without a shell
// with their words as literal arguments, the caller's line as their standard input and output, and the
// bound on a program that does not end.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>

#include "FakeClock.h"
#include "TempFolder.h"
#include "dos/RunCommand.h"
#include "dos/Spawner.h"
#include "errors/Endings.h"
#include "serial/SerialPort.h"

namespace {

// A scratch folder with a folder of small scripts put first on PATH for the test.
struct CommandFixture : testing::Test {
    TempFolder tmp;
    std::string bin = tmp.path + "/bin";
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";

    CommandFixture() {
        std::filesystem::create_directory(bin);
        setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    }
    ~CommandFixture() override { setenv("PATH", oldPath.c_str(), 1); }

    std::string Script(const std::string& folder, const std::string& name, const std::string& body) {
        std::string path = folder + "/" + name;
        WriteBytes(path, "#!/bin/sh\n" + body + "\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    void Script(const std::string& name, const std::string& body) { Script(bin, name, body); }
};

std::string ExeFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    std::string exe(path, size_t(n));
    return exe.substr(0, exe.find_last_of('/'));
}

int ErrorNumberOf(const std::string& line) {
    try {
        RunCommand(line);
    } catch (const DoorError& e) {
        return e.number;
    }
    return 0;
}

}  // namespace

using RunCommandTest = CommandFixture;

TEST_F(RunCommandTest, BuiltInsActOnDosNames) {
    const std::string log = "z  46532 38400 bps 3324 cps   0 errors    66 1024 NEW.ZIP 0\r\n\x1a";
    const std::string fallback = std::string("E no log\r\n\0\x1a", 12);
    WriteBytes("trovd.def", fallback);

    RunCommand("if not exist dszlog.log copy trovd.def dszlog.log");
    EXPECT_EQ(ReadBytes("dszlog.log"), fallback);
    WriteBytes("dszlog.log", log);
    RunCommand("If Not Exist DSZLOG.LOG Copy TROVD.DEF DSZLOG.LOG");
    EXPECT_EQ(ReadBytes("dszlog.log"), log);
    EXPECT_FALSE(PathExists("DSZLOG.LOG"));

    RunCommand("IF  EXIST   DSZLOG.LOG   DEL    dszlog.LOG");
    EXPECT_FALSE(PathExists("dszlog.log"));
    RunCommand("if exist dszlog.log del dszlog.log");
    EXPECT_EQ(ErrorNumberOf("del dszlog.log"), 0);  // nothing to delete is no failure

    std::filesystem::create_directory("Logs");
    RunCommand("copy TROVD.def logs");
    EXPECT_EQ(ReadBytes("Logs/trovd.def"), fallback);
    RunCommand("copy trovd.def logs\\Copy.TXT");
    EXPECT_EQ(ReadBytes("Logs/Copy.TXT"), fallback);

    EXPECT_EQ(ErrorNumberOf("if not exist dszlog.log copy missing.def dszlog.log"), 53);
    EXPECT_EQ(ErrorNumberOf("copy nofolder\\missing.def dszlog.log"), 53);
    EXPECT_FALSE(PathExists("dszlog.log"));
}

TEST_F(RunCommandTest, WordsReachTheProgramAsLiteralArguments) {
    Script("argv.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.out");
    WriteBytes("trigger", "");

    RunCommand("argv.sh $(touch x) ;touch   y `touch z` a|b >c $HOME 'q' \"r\"");
    EXPECT_EQ(ReadBytes("args.out"), "$(touch\nx)\n;touch\ny\n`touch\nz`\na|b\n>c\n$HOME\n'q'\n\"r\"\n");
    for (const char* made : {"x", "y", "z", "c", "x)"}) EXPECT_FALSE(PathExists(made)) << made;

    RunCommand("if exist TRIGGER argv.sh  one   two");
    EXPECT_EQ(ReadBytes("args.out"), "one\ntwo\n");
    RunCommand("if not exist trigger argv.sh three");
    EXPECT_EQ(ReadBytes("args.out"), "one\ntwo\n");
}

// A setting made for one program (the engine's DSZLOG) is that program's alone: the door's own
// environment, and so the next program's (the sysop's shell after a transfer), keeps the BBS's.
TEST_F(RunCommandTest, SettingsForOneProgramStayOutOfTheDoorsEnvironment) {
    Script("env.sh", "printf '%s|%s' \"$DSZLOG\" \"$KEPT\" > env.out");
    setenv("DSZLOG", "/bbs/dsz.log", 1);
    setenv("KEPT", "kept", 1);

    RunProgram({"env.sh"}, {.environment = {"DSZLOG=/node/dszlog.log"}});
    EXPECT_EQ(ReadBytes("env.out"), "/node/dszlog.log|kept");
    EXPECT_STREQ(getenv("DSZLOG"), "/bbs/dsz.log");
    RunCommand("env.sh");
    EXPECT_EQ(ReadBytes("env.out"), "/bbs/dsz.log|kept");

    unsetenv("DSZLOG");
    RunProgram({"env.sh"}, {.environment = {"DSZLOG=/node/dszlog.log"}});
    EXPECT_EQ(ReadBytes("env.out"), "/node/dszlog.log|kept");
    EXPECT_EQ(getenv("DSZLOG"), nullptr);
    unsetenv("KEPT");
}

TEST_F(RunCommandTest, ProgramsComeFromTheDoorsFolderFirstThenPath) {
    std::string name = "trovander-probe-" + std::to_string(getpid());
    std::string beside = Script(ExeFolder(), name, "echo beside > which.out");
    Script(name, "echo path > which.out");
    Script(".", "here.sh", "echo here > which.out");
    setenv("PATH", (bin + "::/usr/bin:/bin").c_str(), 1);

    RunCommand(name);
    unlink(beside.c_str());
    EXPECT_EQ(ReadBytes("which.out"), "beside\n");
    RunCommand(name);
    EXPECT_EQ(ReadBytes("which.out"), "path\n");

    // The current folder holds callers' files: an empty PATH entry does not make it searched.
    EXPECT_EQ(FindProgram("here.sh"), "");
    RunCommand("here.sh");
    EXPECT_EQ(ReadBytes("which.out"), "path\n");
    EXPECT_EQ(ErrorNumberOf("no-such-program-anywhere /x"), 0);
    RunCommand("./here.sh");
    EXPECT_EQ(ReadBytes("which.out"), "here\n");
}

TEST_F(RunCommandTest, CallersLineIsTheProgramsInputAndOutput) {
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
    SerialPort::OpenFds(line[0], line[0]);
    fcntl(line[0], F_SETFL, fcntl(line[0], F_GETFL) | O_NONBLOCK);
    // The program asks first and the answer comes only then, so its read has to wait for it.
    Script("ask.sh", "printf 'ready\\r\\n'; read answer; printf 'got:%s\\r\\n' \"$answer\"; echo oops >&2");
    std::string received;
    std::thread caller([&] {
        char buf[256];
        bool answered = false;
        for (ssize_t n; (n = read(line[1], buf, sizeof buf)) > 0;) {
            received.append(buf, size_t(n));
            if (!answered && received.find("ready\r\n") != std::string::npos) {
                (void)!write(line[1], "hello\n", 6);
                answered = true;
            }
        }
    });
    RunCommand("ask.sh");
    EXPECT_TRUE(fcntl(line[0], F_GETFL) & O_NONBLOCK);  // the door's own setting comes back
    SerialPort::Close();
    shutdown(line[0], SHUT_RDWR);
    caller.join();
    close(line[0]);
    close(line[1]);
    EXPECT_EQ(received, "ready\r\ngot:hello\r\n");

    // A closed line: the program reads nothing and writes nowhere, and does not wait.
    Script("cat.sh", "cat > in.out; echo done > done.out");
    RunCommand("cat.sh");
    EXPECT_EQ(ReadBytes("in.out"), "");
    EXPECT_EQ(ReadBytes("done.out"), "done\n");
}

TEST_F(RunCommandTest, ProgramGetsNoDoorDescriptorsOrSignalSettings) {
    int leaked = dup2(open("/dev/null", O_RDONLY), 50);
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &ignore, &old);
    sigset_t usr2, oldMask;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    sigprocmask(SIG_BLOCK, &usr2, &oldMask);

    Script("env.sh", "test -e /proc/$$/fd/50 && echo leaked > env.out; exec grep -E '^Sig(Ign|Blk)' /proc/self/status >> env.out");
    RunCommand("env.sh");

    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGUSR1, &old, nullptr);
    close(leaked);
    EXPECT_EQ(ReadBytes("env.out"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST_F(RunCommandTest, InteractiveShellNeedsTheSysopsTerminal) {
    Script("shell.sh", "echo ran > shell.out");
    const char* oldShell = getenv("SHELL");
    std::string saved = oldShell ? oldShell : "";
    setenv("SHELL", (bin + "/shell.sh").c_str(), 1);
    RunCommand("");
    RunCommand("   ");
    if (oldShell) setenv("SHELL", saved.c_str(), 1);
    else unsetenv("SHELL");
    EXPECT_FALSE(PathExists("shell.out"));
}

// The sysop's terminal's owner hands it over for each program and takes it back after: what cannot be
// found is said there, the program's standard error and the shell's three descriptors are it.
struct HandOverCount {
    static inline int given = 0, takenBack = 0;
    static inline int terminalFd = -1;
    static HandedTerminal Give() {
        ++given;
        return {.handed = true, .inFd = terminalFd, .outFd = terminalFd, .attached = true};
    }
    static void TakeBack() { ++takenBack; }
};

TEST_F(RunCommandTest, SysopTerminalIsHandedToEachProgramAndTakenBack) {
    int terminal[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, terminal), 0);
    HandOverCount::terminalFd = terminal[0];
    SetTerminalHandover({.handOver = HandOverCount::Give, .takeBack = HandOverCount::TakeBack});
    Script("shell.sh", "read line; echo \"shell read $line\"");
    Script("oops.sh", "echo oops >&2");
    const char* oldShell = getenv("SHELL");
    std::string saved = oldShell ? oldShell : "";
    setenv("SHELL", (bin + "/shell.sh").c_str(), 1);
    ASSERT_EQ(write(terminal[1], "dir\n", 4), 4);

    RunCommand("no-such-program-anywhere /x");
    RunCommand("oops.sh");
    RunCommand("");
    SetTerminalHandover({});
    RunCommand("");  // no terminal now: no shell
    if (oldShell) setenv("SHELL", saved.c_str(), 1);
    else unsetenv("SHELL");
    close(terminal[0]);
    std::string seen;
    char buf[256];
    for (ssize_t n; (n = read(terminal[1], buf, sizeof buf)) > 0;) seen.append(buf, size_t(n));
    close(terminal[1]);

    EXPECT_EQ(seen, "no-such-program-anywhere: Bad command or file name\r\noops\nshell read dir\n");
    EXPECT_EQ(HandOverCount::given, 3);
    EXPECT_EQ(HandOverCount::takenBack, 3);
}

// The fake clock stands still until the program has started, then runs as fast as it is polled, so
// the bound is reached at once and no test waits for it.
struct StartedClock : FakeClock {
    int Poll(pollfd* fds, int count, int timeoutMs) override {
        if (!PathExists("started")) return poll(fds, nfds_t(count), 10);
        return FakeClock::Poll(fds, count, timeoutMs);
    }
};

TEST_F(RunCommandTest, BoundEndsAProgramThatRunsOn) {
    struct Case {
        const char* name;
        const char* body;
    } cases[] = {
        {"polite.sh", ": > started; sleep 20; : > finished"},
        {"stubborn.sh", "trap '' TERM; : > started; sleep 20; : > finished"},  // needs SIGKILL
    };
    for (const Case& c : cases) {
        Script(c.name, c.body);
        unlink("started");
        StartedClock clock;
        SetClock(&clock);
        RunCommand(c.name, 3);
        SetClock(nullptr);
        EXPECT_TRUE(PathExists("started")) << c.name;
        EXPECT_FALSE(PathExists("finished")) << c.name;
        EXPECT_GE(clock.ms, 3000) << c.name;
    }
}
