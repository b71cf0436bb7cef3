// The attaching client. It hands its own terminal (standard input and output) to the door over the
// node's console socket, with the terminal's type and size, and then only waits: the door draws on the
// terminal and reads its keys itself, so there is one renderer and one key decoder for every console.
// While it waits the terminal is in the door's raw mode; the keys that would signal this process in
// cooked mode (the shell's Ctrl-C, Ctrl-Z) are ignored, so it stays until the door lets go.
#include "console/AttachClient.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "console/ConsoleProtocol.h"
#include "console/ConsoleReach.h"

namespace {

volatile sig_atomic_t resized = 0;

void OnResize(int) { resized = 1; }

void Line(const std::string& text) {
    std::string line = "trovander: " + text + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
}

int Fail(const std::string& text) {
    Line(text);
    return 1;
}

// After a door that went away without giving the terminal back: the modes it was found in, and the
// terminal's own screen, keypad and cursor as its description says to restore them.
void ResetTerminal(const termios& modes) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
    int error = 0;
    const char* type = getenv("TERM");
    if (!type || setupterm(type, STDOUT_FILENO, &error) != OK) return;
    for (const char* capability : {"rmcup", "rmkx", "cnorm", "sgr0"}) {
        char* text = tigetstr(capability);
        if (text && text != reinterpret_cast<char*>(-1)) (void)!write(STDOUT_FILENO, text, strlen(text));
    }
}

bool SendHello(int fd) {
    winsize size{};
    ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
    const char* type = getenv("TERM");
    std::string hello = std::string(console::kHello) + " " + (type && *type ? type : "unknown") + " " +
                        std::to_string(size.ws_row) + " " + std::to_string(size.ws_col);
    int fds[2] = {STDIN_FILENO, STDOUT_FILENO};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    iovec part{hello.data(), hello.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof fds);
    std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    return sendmsg(fd, &message, MSG_NOSIGNAL) == ssize_t(hello.size());
}

void Ignore(int sig) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(sig, &ignore, nullptr);
}

}  // namespace

int AttachConsole(const std::string& folder) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return Fail("--attach wants a terminal on its standard input and output");
    console::Reached reached = console::ReachConsole(folder, /*wait=*/true);
    const std::string why = strerror(reached.error);
    switch (reached.how) {
        case console::Reach::Connected: break;
        case console::Reach::NoFolder: return Fail(folder + ": " + why);
        case console::Reach::NoSession: return Fail("no session is running in " + folder);
        case console::Reach::NoSocket: return Fail(why);
        case console::Reach::NotLookedAt:
        case console::Reach::NotConnected:
        case console::Reach::Busy: return Fail("cannot attach to " + folder + ": " + why);
        case console::Reach::Untrusted:
            return Fail("cannot attach to " + folder + ": its socket belongs to neither you nor the folder's owner");
    }
    const int fd = reached.fd;

    termios modes{};
    bool haveModes = tcgetattr(STDIN_FILENO, &modes) == 0;
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) Ignore(sig);
    struct sigaction resize {};
    resize.sa_handler = OnResize;  // no SA_RESTART: the wait below wakes for it
    sigaction(SIGWINCH, &resize, nullptr);
    if (!SendHello(fd)) return Fail("cannot attach to " + folder + ": " + strerror(errno));

    for (;;) {
        if (resized) {
            resized = 0;
            (void)!send(fd, console::kResized, strlen(console::kResized), MSG_NOSIGNAL);
        }
        char bytes[console::kMessageLimit];
        ssize_t got = recv(fd, bytes, sizeof bytes, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (haveModes) ResetTerminal(modes);
            return Fail("the session in " + folder + " went away without a word");
        }
        console::Message message = console::ParseMessage(std::string(bytes, size_t(got)));
        if (message.word == console::kAttached) continue;
        // The door has given the terminal back by now; the modes again only in case it could not.
        if (haveModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
        if (message.word == console::kRefused) return Fail("cannot attach: " + message.rest);
        Line(message.rest);
        return 0;
    }
}
