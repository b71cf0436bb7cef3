// The node's console socket: a running session offers its sysop's console on a Unix-domain socket in
// its node folder, and `trovander --attach` brings a terminal to it. The attached terminal becomes the
// sysop's screen and keyboard (the same renderer and keys as the door's own terminal) until Ctrl-] or
// the terminal goes away; the caller notices nothing either way.
#pragma once

#include <poll.h>

#include <string>

#include "console/ConsoleProtocol.h"

// Make the socket (mode 0600, replacing one a killed door left) for the session on this node. When it
// cannot be made the session goes on without it, and `warn` is handed the line that says why (the
// session knows where such a line may go).
void OfferConsole(int node, void (*warn)(const std::string& text));
// The session is over: an attached console is told how (after its screen has been given back), and
// the socket is removed.
void WithdrawConsole(const std::string& howEnded);
// What a `trovander --who` asking the socket is told; the session installs it (until then only the node
// is known).
void SetSessionFacts(console::SessionFacts (*facts)());

// For the door's one wait: the listening socket and the attached client's connection (at most two
// descriptors, 0 when there is no socket). After the poll, ServeConsole takes an attach, a "who", a
// resize or a client that has gone away.
int ConsolePollFds(pollfd* fds);
void ServeConsole(const pollfd* fds, int count);

bool ConsoleAttached();
// Let go of the attached terminal (given back as it was found); the client returns with `why`.
void DetachConsole(const std::string& why);
