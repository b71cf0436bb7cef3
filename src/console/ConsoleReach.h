// How a client on this machine reaches the console socket in a node folder, and whom it trusts there:
// shared by `--attach` and `--who`, so that both trust a socket alike.
#pragma once

#include <string>

namespace console {

enum class Reach {
    Connected,     // fd is the connection to a door this user trusts
    NoFolder,      // the folder cannot be opened (error)
    NotLookedAt,   // the socket's name in it cannot be looked at (error)
    NoSession,     // no socket there, something else of that name, or nobody listening on it
    NoSocket,      // no socket could be made here (error)
    NotConnected,  // the connection failed otherwise (error)
    Busy,          // a door listens but takes no connection now (a full backlog; only without waiting)
    Untrusted,     // it belongs to neither this user, root, nor the folder's owner
};

struct Reached {
    Reach how = Reach::NoSession;
    int fd = -1;    // Connected: the connection, the caller's to close
    int error = 0;  // the errno behind a failure
};

// Connects to the node folder's socket (a Unix-domain SOCK_SEQPACKET one). The terminal or the facts go
// only to a door of this user, of root, or of the node folder's owner: whoever else could put a socket
// of that name in the folder would be handed the sysop's terminal, or put words in a door's mouth.
// With `wait` false the connection is non-blocking and never waits for a door that is not accepting.
Reached ReachConsole(const std::string& folder, bool wait);

}  // namespace console
