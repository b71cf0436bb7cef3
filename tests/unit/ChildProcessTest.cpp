// Tests of the child runner: a failed exec reported with its errno (and said on the child's standard
// error when asked), the wait status of a child that exits or is killed, only the three descriptors it
// is given reaching it, the signal hand-off told the child's pid and then 0, and a child nobody waited
// for not left behind.
#include "base/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempFolder.h"

namespace {

// Everything written to the read end until every writer has closed it.
std::string Drain(int fd) {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
}

// A child's output (or error) on a pipe: the parent's copy of the write end is closed once it has started.
struct Output {
    OwnedFd read, write;
    Output() { EXPECT_TRUE(MakePipe(read, write, O_CLOEXEC)); }
    std::string AfterStart() {
        write.Close();
        return Drain(read.fd);
    }
};

std::vector<pid_t> toldPids;
void RecordPid(pid_t pid) { toldPids.push_back(pid); }

}  // namespace

TEST(ChildProcess, FailedExecIsReportedWithItsErrno) {
    TempFolder tmp;
    WriteBytes("not-a-program", "data\n");  // no execute permission
    mkdir("folder", 0755);
    const struct {
        const char* program;
        bool searchPath;
        int error;
        std::string said;
    } cases[] = {
        {"/no/such/program", false, ENOENT, "/no/such/program: No such file or directory\r\n"},
        {"no-such-program-on-any-path", true, ENOENT, "no-such-program-on-any-path: No such file or directory\r\n"},
        {"./not-a-program", false, EACCES, "./not-a-program: Permission denied\r\n"},
        {"./folder", false, EACCES, "./folder: Permission denied\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        Output error;
        ChildProcess child;
        ChildStart start = StartChild(child, {.program = c.program,
                                              .searchPath = c.searchPath,
                                              .arguments = {c.program},
                                              .standard = {-1, -1, error.write.fd},
                                              .failurePrefix = std::string(c.program) + ": "});
        EXPECT_EQ(start.stage, ChildStart::failedInChild);
        EXPECT_EQ(start.error, c.error);
        EXPECT_TRUE(child.reaped);
        EXPECT_EQ(error.AfterStart(), c.said);
    }
    // Without a prefix the child says nothing: the caller words the failure itself.
    Output error;
    ChildProcess child;
    ChildStart start = StartChild(child, {.program = "/no/such/program",
                                          .arguments = {"x"},
                                          .standard = {-1, -1, error.write.fd}});
    EXPECT_EQ(start.error, ENOENT);
    EXPECT_EQ(error.AfterStart(), "");
}

TEST(ChildProcess, WaitGivesTheExitStatusOrTheSignal) {
    const struct {
        const char* script;
        bool exited;
        int code;  // the exit code, or the signal
    } cases[] = {
        {"exit 0", true, 0},
        {"exit 7", true, 7},
        {"kill -HUP $$", false, SIGHUP},
        {"kill -KILL $$", false, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess child;
        ASSERT_EQ(StartChild(child, {.program = "/bin/sh", .arguments = {"sh", "-c", c.script}}).stage,
                  ChildStart::running);
        int status = WaitForChild(child);
        ASSERT_EQ(WIFEXITED(status), c.exited);
        EXPECT_EQ(c.exited ? WEXITSTATUS(status) : WTERMSIG(status), c.code);
        EXPECT_EQ(WaitForChild(child), status);  // asked again: the same, the child long reaped
    }
}

// The child gets its three descriptors, set from any of the parent's (its own 0, 1 and 2 crossed over
// included), and no other: not one left open without close-on-exec, not the runner's own pipe.
TEST(ChildProcess, OnlyTheNamedDescriptorsReachTheChild) {
    OwnedFd leaked(dup2(open("/dev/null", O_RDONLY), 50));
    ASSERT_EQ(leaked.fd, 50);
    Output output;
    int openPipe[2];
    ASSERT_EQ(pipe(openPipe), 0);  // no close-on-exec on either end
    OwnedFd pipeRead(openPipe[0]), pipeWrite(openPipe[1]);

    // ls lists /proc/self/fd with one descriptor of its own, the lowest free: 3.
    ChildProcess child;
    ASSERT_EQ(StartChild(child, {.program = "/bin/ls",
                                 .arguments = {"ls", "/proc/self/fd"},
                                 .standard = {pipeRead.fd, output.write.fd, -1}})
                  .stage,
              ChildStart::running);
    EXPECT_EQ(output.AfterStart(), "0\n1\n2\n3\n");
    EXPECT_EQ(WaitForChild(child), 0);

    // The parent's own 0, 1 and 2 as the child's: output and error given as each other's, input in its
    // place although marked close-on-exec. Each still reaches the right place.
    Output in, out, err;
    ASSERT_EQ(write(in.write.fd, "in\n", 3), 3);
    in.write.Close();
    OwnedFd savedIn(dup(0)), savedOut(dup(1)), savedErr(dup(2));
    dup3(in.read.fd, 0, O_CLOEXEC);
    dup2(err.write.fd, 1);
    dup2(out.write.fd, 2);
    ChildProcess crossed;
    ChildStart start = StartChild(crossed, {.program = "/bin/sh",
                                            .arguments = {"sh", "-c", "read line; echo out $line; echo err >&2"},
                                            .standard = {0, 2, 1}});
    dup2(savedIn.fd, 0);
    dup2(savedOut.fd, 1);
    dup2(savedErr.fd, 2);
    ASSERT_EQ(start.stage, ChildStart::running);
    EXPECT_EQ(out.AfterStart(), "out in\n");
    EXPECT_EQ(err.AfterStart(), "err\n");
    EXPECT_EQ(WaitForChild(crossed), 0);
}

TEST(ChildProcess, SignalHandOffIsToldThePidThenZero) {
    toldPids.clear();
    ChildProcess child;
    ASSERT_EQ(StartChild(child, {.program = "/bin/true", .arguments = {"true"}, .passSignalsTo = RecordPid}).stage,
              ChildStart::running);
    EXPECT_EQ(toldPids, std::vector<pid_t>{child.pid});
    WaitForChild(child);
    EXPECT_EQ(toldPids, (std::vector<pid_t>{child.pid, 0}));

    // A start called off (a hang-up came first) forks nothing and tells nobody.
    toldPids.clear();
    ChildProcess cancelled;
    ChildStart start = StartChild(cancelled, {.program = "/bin/true",
                                              .arguments = {"true"},
                                              .cancelled = [] { return true; },
                                              .passSignalsTo = RecordPid});
    EXPECT_EQ(start.stage, ChildStart::cancelled);
    EXPECT_EQ(cancelled.pid, -1);
    EXPECT_TRUE(toldPids.empty());
}

// A bound stops a child that runs on; one whose owner leaves without waiting is killed and reaped.
TEST(ChildProcess, NoChildOutlivesItsOwner) {
    ChildProcess bounded;
    ASSERT_EQ(StartChild(bounded, {.program = "/bin/sleep", .arguments = {"sleep", "30"}}).stage, ChildStart::running);
    int status = WaitForChild(bounded, {.boundMs = 50, .graceMs = 5000});
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    pid_t pid;
    {
        ChildProcess left;
        ASSERT_EQ(StartChild(left, {.program = "/bin/sleep", .arguments = {"sleep", "30"}}).stage, ChildStart::running);
        pid = left.pid;
    }
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);  // reaped already: neither running nor a zombie
}
