// The stand-in for the DOS command interpreter: one command line at a time, waited for.
#pragma once

#include <string>

// Built in: "if exist NAME command", "if not exist NAME command", "copy A B", "del NAME" (DOS-style
// names, keywords in any case). Anything else runs a program without a shell: the first word found on
// PATH (the folder of the running program searched first), the other words its arguments exactly as
// written, the caller's line as its standard input and output, the sysop's terminal (or nothing) as its
// standard error. The empty line runs the sysop's interactive shell ($SHELL, else /bin/sh) on the
// sysop's terminal; without one there is nobody to run it for. A program that cannot be found or
// started is reported on the sysop's terminal and otherwise ignored, like its exit status: the caller
// judges by the files it left. A built-in that fails (copy from a missing file) throws DoorError.
void RunCommand(const std::string& line);
// The same with a bound: a program still running after timeoutSeconds (0: no bound) is sent SIGTERM,
// and SIGKILL a few seconds later.
void RunCommand(const std::string& line, int timeoutSeconds);
