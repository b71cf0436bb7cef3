// The process spawner: programs started from an argument vector (never through a shell, so no text of a
// drop file or configuration line can become shell syntax) and waited for, with the caller's line as
// their standard input and output.
#pragma once

#include <string>
#include <vector>

// A program and its arguments, given one by one: the first word found on PATH (the folder of the
// running program searched first), the others its arguments exactly as given (an argument that is
// data, such as a configured file path, may hold blanks); the caller's line is its standard input and
// output, the sysop's terminal (or nothing) its standard error. A program that cannot be found or
// started is reported on the sysop's terminal; its exit status is ignored. Returns 0, or the errno that
// kept a program that was found from starting (no pipe, fork or descriptor to be had, a failed exec),
// for the caller to log.
struct ProgramOptions {
    // A program still running after this (0: no bound) is sent SIGTERM, and SIGKILL a few seconds later.
    int timeoutSeconds = 0;
    // "NAME=value" settings for this program alone, over the door's own environment.
    std::vector<std::string> environment{};
};
int RunProgram(const std::vector<std::string>& words, const ProgramOptions& options = {});

// The sysop's interactive shell ($SHELL, else /bin/sh) on the sysop's terminal; without one there is
// nobody to run it for. The bound is as ProgramOptions'.
void RunShell(int timeoutSeconds);

// Where the program named by the first word of a command line would be found ("" when nowhere).
std::string FindProgram(const std::string& word);
// The entries of $PATH in order, or of `unset` when it is not set; an empty entry (the current folder to
// execvp) stays in as "".
std::vector<std::string> PathEntries(const char* unset);

// The sysop's terminal as a program gets it. Its owner (the console) installs the hand-over: handOver
// gives the terminal up for a program (handed false when there is none now), takeBack takes it back
// after the program, drawn again. Until one is installed, programs run without a sysop's terminal.
struct HandedTerminal {
    bool handed = false;
    int inFd = -1, outFd = -1;
    bool attached = false;  // an attached console's: the shell runs in a session of its own there
};
struct TerminalHandover {
    HandedTerminal (*handOver)() = nullptr;
    void (*takeBack)() = nullptr;
};
void SetTerminalHandover(const TerminalHandover& handover);
