// The receiver relay of the end-to-end tests: one child process on a socketpair and a thread that
// copies bytes between it and the pty master until the receiver exits.
#include "Receiver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <termios.h>
#include <string>
#include <string_view>
#include <thread>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the forked child: the receiver run in the folder, on the line given as its standard input and
// output, its progress text thrown away.
[[noreturn]] void ExecReceiver(const std::vector<std::string>& argv, const std::string& folder, int lineFd) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(lineFd, STDIN_FILENO);
    dup2(lineFd, STDOUT_FILENO);
    if (lineFd > STDERR_FILENO) close(lineFd);
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}


bool WriteAll(int fd, const char* data, size_t size, bool socket) {
    while (size > 0) {
        ssize_t n = socket ? send(fd, data, size, MSG_NOSIGNAL) : write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

const char kCut = 'C';
const char kSenderDone = 'D';

// What the sender wrote before it exited goes on to the receiver; then the receiver's input ends, as
// a line that has dropped. lrzsz's senders flush their tty on exit, which on a pty can lose their
// last word (ZModem's "OO"); rz would wait 30 s for it, but gives up at once on a dropped line.
void PassOnTheRest(Receiver& receiver, char* buffer, size_t size) {
    if (receiver.lineFd >= 0) {
        pollfd line{receiver.lineFd, POLLIN, 0};
        while (poll(&line, 1, 100) > 0) {
            ssize_t n = read(receiver.lineFd, buffer, size);
            if (n <= 0) break;
            WriteAll(receiver.socketFd, buffer, static_cast<size_t>(n), true);
        }
    }
    shutdown(receiver.socketFd, SHUT_WR);
}

void CloseLine(Receiver& receiver) {
    if (receiver.lineFd >= 0) close(receiver.lineFd);
    receiver.lineFd = -1;
    if (receiver.pid > 0) kill(receiver.pid, SIGKILL);
}

// rz answers the sender's ZFIN with its own: the transfer is over. All that can still come from the
// line is the sender's "OO" and what the program behind the line writes next, which is not the
// receiver's. The sender's "OO" may be lost to its flush on exit, and rz, waiting for it, would take
// the program's next screen and answer it with more ZFIN headers; so from here rz gets the "OO" from
// the relay and the line is left to whoever reads it next.
bool EndsZmodemSession(std::string& seen, const char* data, size_t size) {
    static const std::string kZfin = "*\x18" "B08";
    seen.append(data, size);
    if (seen.find(kZfin) != std::string::npos) return true;
    if (seen.size() > kZfin.size()) seen.erase(0, seen.size() - kZfin.size());
    return false;
}

void Relay(Receiver& receiver) {
    char buffer[8192];
    bool lineReadable = true;
    std::string fromReceiver;  // the last few bytes the receiver sent, for a header split over reads
    for (;;) {
        pollfd fds[3] = {{receiver.socketFd, POLLIN, 0},
                         {lineReadable && receiver.lineFd >= 0 ? receiver.lineFd : -1, POLLIN, 0},
                         {receiver.wakeFds[0], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].revents != 0) {
            char why = 0;
            (void)!read(receiver.wakeFds[0], &why, 1);
            if (why == kCut) CloseLine(receiver);
            if (why == kSenderDone && lineReadable) {
                PassOnTheRest(receiver, buffer, sizeof buffer);
                lineReadable = false;
            }
        }
        if (fds[0].revents != 0) {
            ssize_t n = read(receiver.socketFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the receiver has exited and everything it wrote has gone on
            bool ends = lineReadable && EndsZmodemSession(fromReceiver, buffer, static_cast<size_t>(n));
            std::string_view chunk(buffer, static_cast<size_t>(n));
            size_t held = ends && receiver.lateZfinEndMs > 0 ? chunk.rfind('\r') : std::string_view::npos;
            if (receiver.lineFd >= 0) WriteAll(receiver.lineFd, chunk.data(), std::min(held, chunk.size()), false);
            if (held != std::string_view::npos) {
                std::this_thread::sleep_for(std::chrono::milliseconds(receiver.lateZfinEndMs));
                if (receiver.lineFd >= 0) WriteAll(receiver.lineFd, chunk.data() + held, chunk.size() - held, false);
            }
            if (ends) {
                lineReadable = false;
                WriteAll(receiver.socketFd, "OO", 2, true);
                shutdown(receiver.socketFd, SHUT_WR);
                continue;
            }
        }
        if (fds[1].revents != 0 && receiver.lineFd >= 0) {
            ssize_t n = read(receiver.lineFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                lineReadable = false;
            } else {
                WriteAll(receiver.socketFd, buffer, static_cast<size_t>(n), true);
                receiver.bytesFromLine += n;
                if (receiver.cutAfterBytes >= 0 && receiver.bytesFromLine >= receiver.cutAfterBytes)
                    CloseLine(receiver);
            }
        }
    }
    int status = 0;
    while (waitpid(receiver.pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(receiver.mutex);
    receiver.exited = true;
    receiver.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    receiver.ended.notify_all();
}

}  // namespace

bool StartReceiver(Receiver& receiver, const std::vector<std::string>& argv, const std::string& folder,
                   int lineFd) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    if (pipe2(receiver.wakeFds, O_CLOEXEC) != 0) {
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        ExecReceiver(argv, folder, pair[1]);
    }
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return false;
    }
    receiver.pid = pid;
    receiver.socketFd = pair[0];
    receiver.lineFd = lineFd;
    receiver.relay = std::thread(Relay, std::ref(receiver));
    return true;
}

void CutLine(Receiver& receiver) { (void)!write(receiver.wakeFds[1], &kCut, 1); }

int FinishReceiver(Receiver& receiver, int waitSeconds) {
    if (!receiver.relay.joinable()) return receiver.exitStatus;
    (void)!write(receiver.wakeFds[1], &kSenderDone, 1);
    {
        std::unique_lock<std::mutex> lock(receiver.mutex);
        if (!receiver.ended.wait_for(lock, std::chrono::seconds(waitSeconds), [&] { return receiver.exited; }))
            kill(receiver.pid, SIGKILL);
    }
    receiver.relay.join();
    if (receiver.lineFd >= 0) close(receiver.lineFd);
    receiver.lineFd = -1;
    close(receiver.socketFd);
    close(receiver.wakeFds[0]);
    close(receiver.wakeFds[1]);
    return receiver.exitStatus;
}

int AwaitReceiver(Receiver& receiver, const std::function<bool()>& senderGone, int seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    // What the sender wrote last may still be on its way to the receiver when the sender has gone.
    constexpr auto kGrace = std::chrono::seconds(3);
    Clock::time_point gone{};
    bool ended = false;
    while (!ended) {
        auto now = Clock::now();
        if (now >= deadline) break;
        if (gone == Clock::time_point{} && senderGone()) gone = now;
        if (gone != Clock::time_point{} && now - gone >= kGrace) break;
        std::unique_lock<std::mutex> lock(receiver.mutex);
        ended = receiver.ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return receiver.exited; });
    }
    int status = FinishReceiver(receiver, ended ? 60 : 0);
    return ended ? status : -1;
}

Receiver::~Receiver() {
    if (relay.joinable()) FinishReceiver(*this, 0);
}

namespace {

// What the descriptor holds now, read without waiting; false when it has ended.
bool ReadWaiting(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return true;
        if (!(p.revents & POLLIN)) return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into.append(buffer, size_t(n));
    }
}

int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

int RelaySlowly(int lineFd, int peerIn, int peerOut, pid_t pid, int seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pauseMs(20, 50);
    bool lineOpen = true, peerOpen = true;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return ExitStatus(status);
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        std::string fromLine, fromPeer;
        if (lineOpen) lineOpen = ReadWaiting(lineFd, fromLine);
        if (peerOpen) peerOpen = ReadWaiting(peerIn, fromPeer);
        if (!fromLine.empty()) WriteAll(peerOut, fromLine.data(), fromLine.size(), false);
        if (!fromPeer.empty()) WriteAll(lineFd, fromPeer.data(), fromPeer.size(), false);
    }
}

int RunReceiverBehindSlowRelay(const std::vector<std::string>& argv, const std::string& folder, int lineFd,
                               int seconds) {
    termios raw{};
    cfmakeraw(&raw);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        ExecReceiver(argv, folder, slave);
    }
    close(slave);
    int status = pid < 0 ? -1 : RelaySlowly(lineFd, master, master, pid, seconds);
    close(master);
    return status;
}
