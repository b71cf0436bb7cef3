// The relay between the engine's socketpair and the caller's line, for every line kind: the caller's
// bytes to the engine always, the engine's to the caller where they do not go straight to the line (a
// socket, a telnet connection), and a telnet client's answers. The line's
// descriptors are the door's too, so their flags are left alone where the line allows: a socket is read
// and written with recv and send of their own non-blocking calls, a tty or a pipe through a second,
// non-blocking description opened through /proc. One poll() waits on both sides; bytes move in large
// reads and writes, never one at a time.
#include "LineRelay.h"

#include "base/Clock.h"
#include "serial/LineSignals.h"
#include "serial/ProtocolTail.h"
#include "serial/TelnetCodec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kChunk = 256 * 1024;
// How long the engine's last bytes may take to reach the caller once it has ended (a caller who holds
// the line with XOFF, a connection that takes nothing, holds dsz no longer than this).
constexpr int kFlushMs = 5000;
// How long the caller's receiver may take to finish a closing header it has begun once the engine has
// ended: its line end would otherwise reach the door as the caller's Enter.
constexpr int kTailMs = 3000;
// The poll's turn while the engine's last bytes go out or the receiver's tail comes.
constexpr int kEndTurnMs = 20;

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The line's framing: what the caller's bytes are to the engine, and the engine's to the caller.
struct Framing {
    LineFraming kind;
    Telnet::State state = Telnet::AgreedState();
    void FromCaller(std::string_view in, std::string& toEngine, std::string& toCaller) {
        if (kind == LineFraming::plain) {
            toEngine.append(in);
            return;
        }
        std::string replies;
        Telnet::Decode(state, in, toEngine, replies);
        toCaller += replies;
    }
    void ToCaller(std::string_view in, std::string& out) {
        if (kind == LineFraming::plain)
            out.append(in);
        else
            Telnet::AppendEscaped(in, out);
    }
};

// Bytes waiting for one side, sent as that side takes them.
struct Pending {
    std::string bytes;
    size_t at = 0;
    bool Empty() const { return at >= bytes.size(); }
    // False when the side has failed.
    bool SendTo(int fd, bool socket) {
        while (!Empty()) {
            ssize_t n = socket ? send(fd, bytes.data() + at, bytes.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL)
                               : write(fd, bytes.data() + at, bytes.size() - at);
            if (n > 0) {
                at += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        bytes.clear();
        at = 0;
        return true;
    }
};

// The engine's small headers go out at once: behind the door's last screen, still unacknowledged, the
// kernel would otherwise hold each for the caller's delayed acknowledgement. The door's own setting
// comes back when the transfer is over. Nothing happens on a line that is no TCP socket.
struct NoDelay {
    int fd, was = 0;
    socklen_t length = sizeof was;
    bool changed = false;
    explicit NoDelay(int socket) : fd(socket) {
        int on = 1;
        changed = getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &was, &length) == 0 && was == 0 &&
                  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
    }
    ~NoDelay() {
        if (changed) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &was, sizeof was);
    }
};

bool IsSocket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A descriptor of the relay's own for a tty or a pipe, non-blocking; -1 where there is none to be had.
int OwnDescription(int fd, int mode) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return -1;
    return open(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// The engine's own way to a plain line: a blocking description of the line (opened without waiting, as
// a modem line without carrier or a pipe would make the open wait), or -1.
int EngineOutput(LineFraming framing, bool outIsSocket) {
    if (framing != LineFraming::plain || outIsSocket) return -1;
    int fd = OwnDescription(STDOUT_FILENO, O_WRONLY);
    if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) CloseFd(fd);
    return fd;
}

// The line's output drained: what the kernel holds for a device goes out before dsz ends, within the
// flush bound (a device held by the caller's flow control never empties). A pty and a socket hold
// nothing of their own to drain.
void DrainLine(int fd, int64_t deadlineMs) {
    if (!isatty(fd)) return;
    Clock& clock = TheClock();
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && clock.MonotonicMs() < deadlineMs) {
        timespec pause{0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    if (queued == 0) tcdrain(fd);
}

// The tty's settings for a binary transfer: raw 8-bit, the speed and hardware flow control as the door
// left them, in-band XON/XOFF only for an engine that never sends those bytes as data.
void TakeTty(LineRelay& relay, bool inBandFlow) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &relay.savedTty) != 0) return;
    relay.ttySaved = true;
    termios raw = relay.savedTty;
    cfmakeraw(&raw);
    raw.c_cflag |= CREAD;
    raw.c_cflag = (raw.c_cflag & ~CRTSCTS) | (relay.savedTty.c_cflag & CRTSCTS);
    raw.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (inBandFlow) raw.c_iflag |= relay.savedTty.c_iflag & (IXON | IXOFF);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    LineSignals::SetTtyModes(STDIN_FILENO, raw);
}

void Relay(LineRelay& relay) {
    NoDelay noDelay(relay.lineOut);
    Framing framing{relay.framing};
    Pending toCaller, toEngine;
    ProtocolTail tail;
    std::string buffer(kChunk, '\0');
    Clock& clock = TheClock();
    bool engineDone = false;  // its end of the socketpair has closed: nothing more comes from it
    int64_t endMs = -1;       // when the engine was found to have ended
    auto lost = [&] { relay.lineLost = true; };
    while (!relay.lineLost) {
        bool stopping = relay.stop.load();
        if (stopping && endMs < 0) endMs = clock.MonotonicMs();
        if (engineDone && endMs < 0) endMs = clock.MonotonicMs();
        int64_t sinceEnd = endMs < 0 ? 0 : clock.MonotonicMs() - endMs;
        bool tailComing = ProtocolTailUnfinished(tail) && sinceEnd < kTailMs;
        if (engineDone && toCaller.Empty() && !tailComing) break;
        if (endMs >= 0 && sinceEnd >= kFlushMs) break;
        // While the engine runs, the caller's bytes are read as the engine takes them; after its end only
        // to finish a closing header the receiver has begun, and thrown away.
        bool readCaller = engineDone ? tailComing : toEngine.Empty();
        pollfd p[4] = {
            {relay.lineIn, short(readCaller ? POLLIN | POLLRDHUP : 0), 0},
            // Once the engine's end has closed it is not looked at again: it would report POLLHUP forever.
            {engineDone ? -1 : relay.relayEnd,
             short((toCaller.Empty() ? POLLIN : 0) | (toEngine.Empty() ? 0 : POLLOUT)), 0},
            {relay.lineOut, short(toCaller.Empty() ? 0 : POLLOUT), 0},
            {relay.wake[0], short(stopping ? 0 : POLLIN), 0},
        };
        int ready = poll(p, 4, endMs >= 0 ? kEndTurnMs : -1);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;

        // The caller's side: the line ending is the carrier going.
        if (p[0].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) {
            ssize_t n = relay.inIsSocket ? recv(relay.lineIn, buffer.data(), buffer.size(), MSG_DONTWAIT)
                                         : read(relay.lineIn, buffer.data(), buffer.size());
            if (n > 0) {
                std::string data;
                framing.FromCaller(std::string_view(buffer.data(), size_t(n)), data, toCaller.bytes);
                FollowProtocolTail(tail, data);
                // At once, not on the next turn: XModem and YModem wait for each acknowledgement.
                if (!engineDone) {
                    toEngine.bytes += data;
                    if (!toEngine.SendTo(relay.relayEnd, false)) toEngine = Pending{};
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                lost();
                break;
            }
        }
        if ((p[2].revents & (POLLOUT | POLLHUP | POLLERR)) && !toCaller.SendTo(relay.lineOut, relay.outIsSocket)) {
            lost();
            break;
        }
        // The engine's side.
        if ((p[1].revents & POLLOUT) && !toEngine.SendTo(relay.relayEnd, false)) toEngine = Pending{};
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(relay.relayEnd, buffer.data(), buffer.size());
            if (n > 0) {
                framing.ToCaller(std::string_view(buffer.data(), size_t(n)), toCaller.bytes);
                if (!toCaller.SendTo(relay.lineOut, relay.outIsSocket)) {
                    lost();
                    break;
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                engineDone = true;
                toEngine = Pending{};
            }
        }
    }
    if (!relay.lineLost) DrainLine(relay.lineOut, (endMs < 0 ? clock.MonotonicMs() : endMs) + kFlushMs);
    // Closed, the engine's line tells an engine still running that the caller has gone.
    CloseFd(relay.relayEnd);
}

}  // namespace

LineFraming LineFramingFromEnvironment() {
    const char* value = getenv("DSZ_TELNET");
    return value != nullptr && strcmp(value, "1") == 0 ? LineFraming::telnet : LineFraming::plain;
}

bool OpenLineRelay(LineRelay& relay, LineFraming framing, bool inBandFlow) {
    relay.framing = framing;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    if (pipe2(relay.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        int err = errno;
        close(pair[0]);
        close(pair[1]);
        errno = err;
        return false;
    }
    relay.relayEnd = pair[0];
    relay.engineEnd = pair[1];
    fcntl(relay.relayEnd, F_SETFL, fcntl(relay.relayEnd, F_GETFL) | O_NONBLOCK);

    relay.inIsSocket = IsSocket(STDIN_FILENO);
    relay.outIsSocket = IsSocket(STDOUT_FILENO);
    relay.lineIn = relay.inIsSocket ? -1 : OwnDescription(STDIN_FILENO, O_RDONLY);
    relay.ownIn = relay.lineIn >= 0;
    // Without a description of its own, a tty or pipe is read only once poll() says it has bytes, and
    // such a read does not wait.
    if (!relay.ownIn) relay.lineIn = STDIN_FILENO;
    relay.lineOut = relay.outIsSocket ? -1 : OwnDescription(STDOUT_FILENO, O_WRONLY);
    relay.ownOut = relay.lineOut >= 0;
    if (!relay.ownOut) {
        relay.lineOut = STDOUT_FILENO;
        int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (!relay.outIsSocket && flags >= 0 && !(flags & O_NONBLOCK) &&
            fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0)
            relay.outFlags = flags;
    }
    relay.engineOut = EngineOutput(framing, relay.outIsSocket);
    TakeTty(relay, inBandFlow);
    return true;
}

void StartLineRelay(LineRelay& relay) {
    CloseFd(relay.engineEnd);
    CloseFd(relay.engineOut);
    relay.thread = std::thread([&relay] { Relay(relay); });
}

bool FinishLineRelay(LineRelay& relay) {
    if (relay.thread.joinable()) {
        relay.stop = true;
        (void)!write(relay.wake[1], "x", 1);
        relay.thread.join();
    }
    if (relay.ttySaved) LineSignals::SetTtyModes(STDIN_FILENO, relay.savedTty);
    relay.ttySaved = false;
    if (relay.outFlags >= 0) fcntl(STDOUT_FILENO, F_SETFL, relay.outFlags);
    relay.outFlags = -1;
    if (relay.ownIn) CloseFd(relay.lineIn);
    if (relay.ownOut) CloseFd(relay.lineOut);
    relay.ownIn = relay.ownOut = false;
    relay.lineIn = relay.lineOut = -1;
    CloseFd(relay.engineEnd);
    CloseFd(relay.engineOut);
    CloseFd(relay.relayEnd);
    CloseFd(relay.wake[0]);
    CloseFd(relay.wake[1]);
    return relay.lineLost;
}
