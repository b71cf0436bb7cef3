// What the door and `trovander --attach` say to each other over the node's console socket. The socket
// is a Unix-domain SOCK_SEQPACKET socket, so each message arrives whole. The client's first message is
// its hello, carrying the attaching terminal's two descriptors (standard input and output) as
// SCM_RIGHTS; the door answers with one word, and the connection then stays open, quiet, until the
// door says the console is over or either side goes away. A client may instead ask "who" (no
// descriptors): the door answers with the session's facts and closes the connection, leaving the
// console, attached or not, as it was.
#pragma once

#include <cstddef>
#include <string>

namespace console {

// In the node folder (the door's current directory).
constexpr const char* kSocketName = "trovd.sock";
// Every message is shorter than this.
constexpr size_t kMessageLimit = 512;

// Client to door.
constexpr const char* kHello = "attach";    // "attach TERM ROWS COLUMNS", with the terminal's descriptors
constexpr const char* kResized = "resized";  // the terminal's size changed (the client got SIGWINCH)
constexpr const char* kWho = "who";          // the session's facts asked for; no terminal comes with it

// Door to client. Each but "attached" ends the console; the text after the word is shown as it is.
constexpr const char* kAttached = "attached";
constexpr const char* kRefused = "refused";    // "refused WHY": the client exits 1
constexpr const char* kDetached = "detached";  // Ctrl-] or the door let go of the terminal
constexpr const char* kEnded = "ended";        // "ended HOW": the session is over
constexpr const char* kSession = "session";    // the answer to "who": "session FACTS" (below)

// The word of a message and the rest after one blank.
struct Message {
    std::string word;
    std::string rest;
};
Message ParseMessage(const std::string& bytes);

// What a "who" is told: the session's node, the caller's minutes left, the minute of the day the session
// started, the screen the door is at, and the caller's name (CP437 bytes, as the drop file gave it).
// In the message they are tab-separated in that order, the name last, so that any byte of it is kept.
struct SessionFacts {
    int node = 0;
    int minutesLeft = 0;
    int startMinute = 0;
    std::string screen;
    std::string caller;
};
std::string FactsText(const SessionFacts& facts);
// False when the text is not five such fields.
bool ParseFacts(const std::string& text, SessionFacts& facts);

// A terminal type as terminfo names one: letters, digits and . _ + -, at most 63 of them (so no path).
bool PlainTerminalType(const std::string& type);

}  // namespace console
