// The descriptor a BBS leaves open for the door and names in DOOR32.SYS: a serial device or the caller's
// TCP socket. A package may write a handle number that means nothing to its child (a Windows handle, a
// descriptor it closed before the door started), so the descriptor is looked at before it is used.
#pragma once

#include <string>

enum class HandleKind { kSerial = 1, kTelnet = 2 };

// "" when fd is open and is what the kind says (a tty; a connected TCP socket), else why it is not.
std::string InheritedHandleProblem(HandleKind kind, int fd);
// The descriptor is the same open file as the door's standard input or output.
bool SameAsStdio(int fd);
