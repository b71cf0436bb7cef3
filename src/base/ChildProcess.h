// One way to start a child program and wait for it: the fork with every signal held, the child's three
// standard descriptors from the table it is given and every other descriptor closed in it, its own
// environment, the failure of its exec passed back through a pipe that closes at exec, and the wait,
// bounded or not. The door's spawner and dsz's engine both start theirs here.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/OwnedFd.h"

struct ChildOptions {
    // A path; with searchPath a name looked for on PATH as execvp looks (a file found there that is no
    // program is run by /bin/sh).
    std::string program;
    bool searchPath = false;
    // The child's argument vector, its name first.
    std::vector<std::string> arguments;
    // "NAME=value" settings for the child alone, over the running program's own environment.
    std::vector<std::string> environment{};
    // The descriptors that become the child's standard input, output and error (-1: /dev/null). No other
    // descriptor reaches the child, whatever its close-on-exec flag says.
    std::array<int, 3> standard = {-1, -1, -1};
    // A session of its own, without a controlling terminal.
    bool ownSession = false;
    // Said on the child's standard error, before the reason and CR LF, when it cannot start ("": nothing).
    std::string failurePrefix{};
    // Asked with every signal held, just before the fork: true starts nothing.
    bool (*cancelled)() = nullptr;
    // Told the child's pid with every signal held, so that a signal caught from then on can be passed on
    // to it; told 0 once the child has been reaped.
    void (*passSignalsTo)(pid_t child) = nullptr;
};

// How a start went, and the errno when it failed.
struct ChildStart {
    enum Stage {
        running,
        noDescriptors,  // no pipe for the exec's report, or no /dev/null
        cancelled,      // ChildOptions::cancelled said so
        noFork,
        failedInChild,  // its descriptors could not be set up, or the exec failed; the child is reaped
    };
    Stage stage = running;
    int error = 0;
};

// A child program and its owner: a child the owner leaves without waiting for is killed and reaped.
struct ChildProcess {
    pid_t pid = -1;
    bool reaped = true;
    int status = 0;  // the wait status, once reaped
    void (*passSignalsTo)(pid_t child) = nullptr;
    OwnedFd reportRead, reportWrite;  // the exec's failure comes back through this pipe

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();
};

// The pipe the start is reported through, made ahead of the start: an owner that goes on to make
// descriptors of its own for as long as the limit on open files allows (dsz's line relay) makes it
// first. False, with errno, when it cannot be made; StartChild makes it when it has not been.
bool PrepareChild(ChildProcess& child);
// Starts the program and comes back once it runs (its exec has succeeded) or has failed to start.
ChildStart StartChild(ChildProcess& child, const ChildOptions& options);

// A bound on a wait: a child still running after boundMs (0: no bound) is stopped as StopChild does.
struct ChildWait {
    int64_t boundMs = 0;
    int graceMs = 5000;
};
// Waits for the child to end and reaps it; its wait status (as waitpid gives it).
int WaitForChild(ChildProcess& child, const ChildWait& wait = {});
// SIGTERM, and SIGKILL when the child is still there graceMs later; the wait after it reaps it.
void StopChild(ChildProcess& child, int graceMs);
