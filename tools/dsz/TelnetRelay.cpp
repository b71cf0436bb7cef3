// The relay between the engine's socketpair and the telnet connection. The connection is the door's
// descriptor too, so its flags are left alone: every read and write on it is a non-blocking recv or
// send of its own, and one poll() waits on both sides.
#include "TelnetRelay.h"

#include "serial/TelnetCodec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kChunk = 64 * 1024;
// How long the engine's last bytes may take to reach the caller once it has ended.
constexpr int kFlushMs = 5000;

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Bytes waiting for one side, sent as that side takes them.
struct Pending {
    std::string bytes;
    size_t at = 0;
    bool Empty() const { return at >= bytes.size(); }
    // False when the side has failed.
    bool SendTo(int fd, bool socketSend) {
        while (!Empty()) {
            ssize_t n = socketSend ? send(fd, bytes.data() + at, bytes.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL)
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
// comes back when the transfer is over.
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

void Relay(TelnetRelay& relay) {
    NoDelay noDelay(STDOUT_FILENO);
    Telnet::State state = Telnet::AgreedState();
    Pending toCaller, toEngine;
    std::string buffer(kChunk, '\0');
    bool engineDone = false;
    int flushUntilMs = -1;  // counts down once the engine is done
    while (!relay.lineLost) {
        if (engineDone && toCaller.Empty()) break;
        bool stopping = relay.stop.load();
        if (stopping && !engineDone) {
            engineDone = true;
            flushUntilMs = kFlushMs;
        }
        pollfd p[4] = {
            {STDIN_FILENO, short(toEngine.Empty() && !engineDone ? POLLIN | POLLRDHUP : 0), 0},
            // Once the engine is done its end is not looked at again: a closed end reports POLLHUP forever.
            {engineDone ? -1 : relay.relayEnd, short((toCaller.Empty() ? POLLIN : 0) | (toEngine.Empty() ? 0 : POLLOUT)), 0},
            {STDOUT_FILENO, short(toCaller.Empty() ? 0 : POLLOUT), 0},
            {relay.wake[0], short(stopping ? 0 : POLLIN), 0},
        };
        int waitMs = engineDone ? 100 : -1;
        int ready = poll(p, 4, waitMs);
        if (ready < 0 && errno != EINTR) break;
        if (engineDone && ready == 0 && (flushUntilMs -= 100) <= 0) break;
        if (ready <= 0) continue;

        // The caller's side: the connection ending is the carrier going.
        if (p[0].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) {
            ssize_t n = recv(STDIN_FILENO, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                std::string data, replies;
                Telnet::Decode(state, std::string_view(buffer.data(), size_t(n)), data, replies);
                toCaller.bytes += replies;
                toEngine.bytes += data;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                relay.lineLost = true;
                break;
            }
        }
        if ((p[2].revents & (POLLOUT | POLLHUP | POLLERR)) && !toCaller.SendTo(STDOUT_FILENO, true)) {
            relay.lineLost = true;
            break;
        }
        // The engine's side.
        if ((p[1].revents & POLLOUT) && !toEngine.SendTo(relay.relayEnd, false)) engineDone = true;
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(relay.relayEnd, buffer.data(), buffer.size());
            if (n > 0) {
                toCaller.bytes += Telnet::Escape(std::string_view(buffer.data(), size_t(n)));
                if (!toCaller.SendTo(STDOUT_FILENO, true)) {
                    relay.lineLost = true;
                    break;
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                engineDone = true;
                flushUntilMs = kFlushMs;
            }
        }
    }
    // Closed, the engine's line tells an engine still running that the caller has gone.
    CloseFd(relay.relayEnd);
}

}  // namespace

bool LineIsTelnet() {
    const char* value = getenv("DSZ_TELNET");
    return value != nullptr && strcmp(value, "1") == 0;
}

bool OpenTelnetRelay(TelnetRelay& relay) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    if (pipe2(relay.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    relay.relayEnd = pair[0];
    relay.engineEnd = pair[1];
    fcntl(relay.relayEnd, F_SETFL, fcntl(relay.relayEnd, F_GETFL) | O_NONBLOCK);
    return true;
}

void StartTelnetRelay(TelnetRelay& relay) {
    CloseFd(relay.engineEnd);
    relay.thread = std::thread([&relay] { Relay(relay); });
}

bool FinishTelnetRelay(TelnetRelay& relay) {
    if (relay.thread.joinable()) {
        relay.stop = true;
        (void)!write(relay.wake[1], "x", 1);
        relay.thread.join();
    }
    CloseFd(relay.engineEnd);
    CloseFd(relay.relayEnd);
    CloseFd(relay.wake[0]);
    CloseFd(relay.wake[1]);
    return relay.lineLost;
}
