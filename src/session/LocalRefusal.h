// A drop file's local session refused while the caller's line is the door's own standard input/output.
#pragma once

#include <string>

// The door's own terminal is the sysop's only when it is known to be: LOCAL was given, or the caller
// is on a device named for the port, or on a descriptor DOOR32.SYS named apart from the door's standard
// input and output. A BBS puts its remote callers on the door's standard input and output, so a
// terminal there may be a caller's, whatever the drop file says.
bool SysopTerminalKnown(bool localWord);
// The decision start-up makes on the record read (without LOCAL): a session the drop file calls local
// on a line that may be a remote caller's is refused.
bool RefusedAsLocal();
// What the drop file says and why that is refused, as the refusal explains it, and what to do.
std::string LocalRefusalText();

// A session its drop file calls local while the caller's line is the door's standard input/output:
// ended before anything is sent, with the reason on standard error and in MARLST.ERR (exit code 1).
[[noreturn]] void RefuseLocalOnCallerLine();
