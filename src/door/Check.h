// `trovander --check CONFIGFILE [/N]`: a node's set-up read as a session's start would read it, as the
// user the check runs as, with nothing opened for the caller, nothing written and no terminal.
#pragma once

#include <string>

// The command line after "--check" (the configuration file, and the interrupt word if any). Every
// problem is one line on standard output (the file, the problem, what to do), then the verdict; 0 when a
// caller could be served, 1 otherwise.
int CheckNode(const std::string& commandLine);
