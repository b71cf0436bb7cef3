// A CP437 terminal in front of a program written for one (the demonstration's minicom): the program
// runs on a pty of its own; what it writes goes on to this terminal with every byte from 128 up shown as
// its PC glyph in UTF-8, and what is typed here goes to it unchanged. A terminal program's own CP437
// mapping, working a buffer at a time, has been seen to lose characters of a long line of box glyphs.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Cp437.h"

namespace {

int master = -1;
volatile sig_atomic_t resized = 0;

extern "C" void OnResize(int) { resized = 1; }

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

void PassSize() {
    winsize size{};
    if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) ioctl(master, TIOCSWINSZ, &size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs("usage: cp437term PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    winsize size{};
    bool sized = ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0;
    termios saved{};
    bool isTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    pid_t child = forkpty(&master, nullptr, isTerminal ? &saved : nullptr, sized ? &size : nullptr);
    if (child < 0) {
        perror("cp437term: forkpty");
        return 1;
    }
    if (child == 0) {
        execvp(argv[1], argv + 1);
        fprintf(stderr, "cp437term: %s: %s\n", argv[1], strerror(errno));
        _exit(127);
    }
    if (isTerminal) {
        termios raw = saved;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigaction(SIGWINCH, &action, nullptr);

    char buffer[4096];
    bool typing = true;
    for (;;) {
        if (resized) {
            resized = 0;
            PassSize();
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {typing ? STDIN_FILENO : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // the program has ended
            std::string shown;
            for (ssize_t i = 0; i < n; ++i) {
                unsigned char byte = static_cast<unsigned char>(buffer[i]);
                if (byte < 128)
                    shown += char(byte);
                else
                    shown += Utf8(Cp437ToUnicode(byte));
            }
            if (!WriteAll(STDOUT_FILENO, shown)) break;
        }
        if (fds[1].revents) {
            ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                typing = false;
            else
                WriteAll(master, std::string(buffer, size_t(n)));
        }
    }
    if (isTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
