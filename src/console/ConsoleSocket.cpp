// The door's side of the node's console socket: the listening socket in the node folder, the peer's
// credentials, the attaching terminal taken over from the client's descriptors, and letting go of it;
// and the session's facts told to a "who".
#include "console/ConsoleSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/ConsoleProtocol.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminal.h"

namespace {

struct ConsoleSocket {
    int listening = -1;
    int client = -1;  // the attached console's connection
    ino_t inode = 0;  // of the socket file we made: only that one is removed at the end
    dev_t device = 0;
    int node = 0;  // the session's, named in what an attaching terminal is told
    console::SessionFacts (*facts)() = nullptr;
};

ConsoleSocket offered;

// A peer has this long to send its hello once it has connected; ours sends it at once.
constexpr int kHelloWaitMs = 500;

sockaddr_un SocketAddress() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, console::kSocketName, sizeof address.sun_path - 1);
    return address;
}

// Why the socket could not be made, in the line the session's warning gives the sysop.
std::string NotOffered(const std::string& why) {
    return std::string("the sysop's console is not offered on ") + console::kSocketName + ": " + why;
}

void Send(int fd, const std::string& word, const std::string& text = "") {
    std::string message = text.empty() ? word : word + " " + text;
    if (message.size() >= console::kMessageLimit) message.resize(console::kMessageLimit - 1);
    (void)!send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::string NodeName() { return "node " + std::to_string(offered.node); }

// A socket file that a door still listens on belongs to a session running in this folder now.
bool SomeoneListens() {
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_un address = SocketAddress();
    bool live = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return live;
}

bool PeerMayAttach(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
    return peer.uid == geteuid() || peer.uid == 0;
}

struct Hello {
    std::string text;
    int fds[2] = {-1, -1};
    ~Hello() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
};

// The client's first message and the two descriptors that come with it (both or none).
bool ReadHello(int fd, Hello& hello) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kHelloWaitMs) <= 0) return false;
    char bytes[console::kMessageLimit];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)];
    iovec part{bytes, sizeof bytes};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got <= 0) return false;
    int count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const unsigned char* data = CMSG_DATA(c);
        for (size_t i = 0; i < n; ++i) {
            int received;
            std::memcpy(&received, data + i * sizeof(int), sizeof(int));
            if (count < 2)
                hello.fds[count++] = received;
            else
                close(received);
        }
    }
    hello.text.assign(bytes, size_t(got));
    return count == 2 && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
}

// The refusal, or "" when this terminal may become the console. The hello has been read first in any
// case: a connection closed with its message unread would be reset, and the refusal lost with it.
std::string Refusal(int fd, bool greeted, Hello& hello, std::string& type) {
    if (!PeerMayAttach(fd)) return "the console of " + NodeName() + " belongs to another user";
    if (!greeted) return "no terminal came with the request";
    console::Message message = console::ParseMessage(hello.text);
    type = message.rest.substr(0, message.rest.find(' '));
    if (message.word != console::kHello) return "the request was not understood";
    if (ConsoleAttached()) return "another console is attached to " + NodeName();
    if (LocalTerminalActive()) return "the console of " + NodeName() + " is the door's own terminal";
    if (!isatty(hello.fds[0]) || !isatty(hello.fds[1])) return "the console must be a terminal";
    if (!console::PlainTerminalType(type)) return "the terminal type \"" + type + "\" is not a terminal type";
    return "";
}

void Attach(int fd, bool greeted, Hello& hello) {
    std::string type;
    std::string refusal = Refusal(fd, greeted, hello, type);
    if (refusal.empty()) {
        // The own terminal may have gone away earlier; what is left of it makes room.
        LocalTerminalStop();
        int in = hello.fds[0], out = hello.fds[1];
        hello.fds[0] = hello.fds[1] = -1;  // the terminal's now, whether it starts or not
        BringLocalScreenUpToDate();          // its first draw shows the grid as it stands
        if (LocalTerminalStartOn(in, out, type.c_str())) {
            offered.client = fd;
            Send(fd, console::kAttached);
            return;
        }
        refusal = "the terminal type \"" + type + "\" is unknown here";
    }
    Send(fd, console::kRefused, refusal);
    close(fd);
}

// The facts, and the connection closed: an attached console is not touched.
void AnswerWho(int fd) {
    console::SessionFacts facts;
    facts.node = offered.node;
    if (offered.facts) facts = offered.facts();
    Send(fd, console::kSession, console::FactsText(facts));
    close(fd);
}

// A connection on the listening socket: a "who" of the door's own user (or root), or an attach.
void Accept() {
    int fd = accept4(offered.listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    Hello hello;
    bool greeted = ReadHello(fd, hello);
    if (PeerMayAttach(fd) && console::ParseMessage(hello.text).word == console::kWho) return AnswerWho(fd);
    Attach(fd, greeted, hello);
}

void ConsoleDetachKey();

}  // namespace

void OfferConsole(int node, void (*warn)(const std::string& text)) {
    if (offered.listening >= 0) return;
    offered.node = node;
    SetLocalDetachKey(ConsoleDetachKey);
    const auto Say = [warn](const std::string& why) {
        if (warn) warn(NotOffered(why));
    };
    const char* name = console::kSocketName;
    struct stat st {};
    if (lstat(name, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return Say("a file of that name that is not a socket is in the way");
        if (SomeoneListens()) return Say("another session offers its console in this folder");
        // Left by a door that was killed: nobody listens on it any more.
        if (unlink(name) != 0) return Say(strerror(errno));
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Say(strerror(errno));
    sockaddr_un address = SocketAddress();
    // Made 0600 from the start: there is no moment in which another user could connect.
    mode_t mask = umask(0177);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    umask(mask);
    if (bound != 0 || listen(fd, 4) != 0 || lstat(name, &st) != 0) {
        int error = errno;
        if (bound == 0) unlink(name);
        close(fd);
        return Say(strerror(error));
    }
    offered.listening = fd;
    offered.inode = st.st_ino;
    offered.device = st.st_dev;
}

void WithdrawConsole(const std::string& howEnded) {
    if (offered.client >= 0) {
        LocalTerminalStop();
        Send(offered.client, console::kEnded, howEnded);
        close(offered.client);
        offered.client = -1;
    }
    if (offered.listening < 0) return;
    close(offered.listening);
    offered.listening = -1;
    // Only our own socket: a session started in this folder since may have put its own there.
    struct stat st {};
    if (lstat(console::kSocketName, &st) == 0 && st.st_ino == offered.inode && st.st_dev == offered.device)
        unlink(console::kSocketName);
}

void SetSessionFacts(console::SessionFacts (*facts)()) { offered.facts = facts; }

int ConsolePollFds(pollfd* fds) {
    int count = 0;
    if (offered.listening >= 0) fds[count++] = {offered.listening, POLLIN, 0};
    if (offered.client >= 0) fds[count++] = {offered.client, POLLIN, 0};
    return count;
}

void ServeConsole(const pollfd* fds, int count) {
    for (int i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == offered.listening && offered.listening >= 0) {
            Accept();
        } else if (fds[i].fd == offered.client && offered.client >= 0) {
            char bytes[console::kMessageLimit];
            ssize_t got = recv(offered.client, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got > 0) {
                if (console::ParseMessage(std::string(bytes, size_t(got))).word == console::kResized)
                    LocalTerminalResized();
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                DetachConsole("");  // the client has gone: its terminal with it, or it was killed
            }
        }
    }
    // The terminal itself went away (its pty closed, the ssh connection dropped).
    if (ConsoleAttached() && !LocalTerminalActive()) DetachConsole("");
}

bool ConsoleAttached() { return offered.client >= 0; }

namespace {
void ConsoleDetachKey() { DetachConsole("detached from " + NodeName() + "; the session goes on"); }
}  // namespace

void DetachConsole(const std::string& why) {
    if (offered.client < 0) return;
    LocalTerminalStop();
    if (!why.empty()) Send(offered.client, console::kDetached, why);
    close(offered.client);
    offered.client = -1;
}
