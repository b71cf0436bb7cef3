// `trovander --attach [NODEFOLDER]`: bring this terminal to the session running in a node folder as
// its sysop's console, and return when the console is detached or the session ends.
#pragma once

#include <string>

// The exit code: 0 after a detach or the session's end, 1 when there is no session to attach to, the
// door refused, or this is not a terminal.
int AttachConsole(const std::string& folder);
