// The harness's telnet client: negotiation answered once, commands and subnegotiation taken out, 255
// doubled and undoubled, and the two sides closed together; or a client that floods and reads nothing.
#include "TelnetClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace e2e {
namespace {

// Telnet command bytes: WILL to DONT run unbroken from 251 to 254, which lets Run test for a verb
// with one range check.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3;

// Keeps going over short writes until every byte is out. A full descriptor is waited on in 100 ms
// steps, and any other error drops the rest without telling the caller.
void WriteAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) return;
        at += size_t(n);
    }
}

// The client's side of the negotiation: it lets the door echo and suppress go-ahead, and goes binary
// both ways unless told to refuse; it offers nothing itself.
std::string Answer(uint8_t verb, uint8_t option, bool refuseBinary) {
    // The braces build the string byte by byte, so option 0 (binary) is kept as a real byte and
    // does not end the string.
    auto say = [](uint8_t v, uint8_t o) { return std::string{char(IAC), char(v), char(o)}; };
    if (verb == WILL) {
        // For example WILL ECHO (255 251 1) is answered DO ECHO (255 253 1), and an option not
        // listed here gets DONT.
        bool yes = option == kEcho || option == kSga || (option == kBinary && !refuseBinary);
        return say(yes ? DO : DONT, option);
    }
    if (verb == DO) return say(option == kBinary && !refuseBinary ? WILL : WONT, option);
    return {};  // WONT and DONT are where the client stands already
}

// Lives across reads in Run, so a command split between two recv calls is still decoded whole.
struct Decoder {
    enum { kData, kIac, kVerb, kSub, kSubIac } in = kData;
    uint8_t verb = 0;
    std::string command;  // the command being read, for the record
};

// One piece of the flood sent as far as the connection takes it now; false when the door is gone.
bool SendFlood(TelnetClient& client, std::string& piece) {
    if (piece.empty()) {
        // The piece is whole copies of the flood, at least 65536 bytes: 10 bytes are repeated 6554
        // times to make 65540. The flood must not be empty or this loop would not end; Run calls
        // here only when it isn't.
        std::lock_guard guard(client.lock);
        while (piece.size() < 65536) piece += client.flood;
    }
    // MSG_DONTWAIT brings the thread back to poll, where it can see a stop; MSG_NOSIGNAL turns a
    // closed connection into an error return instead of a SIGPIPE.
    ssize_t n = send(client.socket, piece.data(), piece.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    std::lock_guard guard(client.lock);
    client.flooded += size_t(n);
    return true;
}

// The client thread's loop: it carries bytes between the caller's tty and the door's socket until
// either side ends or stop is set, then closes both. The lock is held only around the shared
// fields, not during reads and writes.
void Run(TelnetClient& client) {
    Decoder d;
    char buffer[16384];
    std::string floodPiece;
    for (;;) {
        bool flooding;
        {
            std::lock_guard guard(client.lock);
            flooding = !client.flood.empty();
        }
        // While flooding, the socket is polled for room to write only, so the door's output stays
        // unread. There is no timeout: a change of flood or stop reaches a quiet loop only through
        // the wake pipe.
        pollfd p[3] = {{client.tty, POLLIN, 0},
                       {client.socket, short(flooding ? POLLOUT : POLLIN | POLLRDHUP), 0},
                       {client.wake[0], POLLIN, 0}};
        if (poll(p, 3, -1) < 0 && errno != EINTR) break;
        {
            std::lock_guard guard(client.lock);
            if (client.stop) break;
        }
        // The bytes carry no meaning, as the news is in flood and stop; they are drained so that
        // poll does not return for them again.
        if (p[2].revents & POLLIN) (void)!read(client.wake[0], buffer, sizeof buffer);
        if (flooding) {
            if (p[0].revents & (POLLHUP | POLLERR)) break;  // the caller hung up
            if ((p[1].revents & (POLLOUT | POLLHUP | POLLERR)) && !SendFlood(client, floodPiece)) break;
            continue;
        }
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(client.tty, buffer, sizeof buffer);
            if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) break;  // the caller hung up
            std::string out;
            for (ssize_t i = 0; i < n; ++i) {
                out += buffer[i];
                // A data byte 255 must go out twice, or the door would take it for the start of a
                // command.
                if (uint8_t(buffer[i]) == IAC) out += buffer[i];
                // A network terminal's Enter is CR NUL.
                if (client.refuseBinary && buffer[i] == '\r') out += '\0';
            }
            WriteAll(client.socket, out);
        }
        if (p[1].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) {
            ssize_t n = recv(client.socket, buffer, sizeof buffer, 0);
            if (n <= 0 && !(n < 0 && errno == EINTR)) break;  // the door is gone
            std::string data, answers;
            for (ssize_t i = 0; i < n; ++i) {
                uint8_t b = uint8_t(buffer[i]);
                // Added before the switch, so the byte that ends a command is recorded too; the
                // opening IAC is stored by the kData case.
                if (d.in != Decoder::kData) d.command += char(b);
                switch (d.in) {
                    case Decoder::kData:
                        if (b == IAC) {
                            d.in = Decoder::kIac;
                            d.command = std::string(1, char(b));
                        } else {
                            data += char(b);
                        }
                        break;
                    case Decoder::kIac:
                        // Two-byte commands end here; the branches below override this for a verb
                        // or a subnegotiation.
                        d.in = Decoder::kData;
                        // 255 255 is one data byte 255, so the command begun for it is dropped
                        // from the record.
                        if (b == IAC) {
                            data += char(b);
                            d.command.clear();
                        } else if (b >= WILL && b <= DONT) {
                            d.verb = b;
                            d.in = Decoder::kVerb;
                        } else if (b == SB) {
                            d.in = Decoder::kSub;
                        }
                        break;
                    case Decoder::kVerb:
                        answers += Answer(d.verb, b, client.refuseBinary);
                        d.in = Decoder::kData;
                        break;
                    case Decoder::kSub:
                        if (b == IAC) d.in = Decoder::kSubIac;
                        break;
                    case Decoder::kSubIac:
                        // Only IAC SE ends a subnegotiation; a 255 followed by anything else, such
                        // as a doubled 255, stays inside it.
                        d.in = b == SE ? Decoder::kData : Decoder::kSub;
                        break;
                }
                // Back in kData with bytes gathered means a command has just ended. IAC WILL ECHO
                // is recorded as its three bytes.
                if (d.in == Decoder::kData && !d.command.empty()) {
                    std::lock_guard guard(client.lock);
                    client.commands += d.command;
                    d.command.clear();
                }
            }
            if (!answers.empty()) {
                WriteAll(client.socket, answers);
                std::lock_guard guard(client.lock);
                client.answers += answers;
            }
            WriteAll(client.tty, data);
        }
    }
    // Either side gone: the other goes with it.
    shutdown(client.socket, SHUT_RDWR);
    close(client.socket);
    // Marked closed so that the destructor, which joins this thread first, does not close the
    // number again.
    client.socket = -1;
    close(client.tty);
    client.tty = -1;
}

}  // namespace

// Takes over tty and socket only on success; after false they are still the caller's to close.
bool StartTelnetClient(TelnetClient& client, int tty, int socket, bool refuseBinary) {
    termios raw{};
    if (tcgetattr(tty, &raw) != 0) return false;
    // Raw mode stops the terminal from echoing, translating or acting on bytes, which would spoil
    // binary data.
    cfmakeraw(&raw);
    tcsetattr(tty, TCSANOW, &raw);
    if (pipe2(client.wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    // These are set before the thread starts, because Run reads them without the lock.
    client.tty = tty;
    client.socket = socket;
    client.refuseBinary = refuseBinary;
    client.thread = std::thread([&client] { Run(client); });
    return true;
}

TelnetClient::~TelnetClient() {
    if (thread.joinable()) {
        {
            // Stop is set before the wake byte is written, so the woken thread is sure to find it.
            std::lock_guard guard(lock);
            stop = true;
        }
        (void)!write(wake[1], "x", 1);
        thread.join();
    }
    for (int fd : {tty, socket, wake[0], wake[1]})
        if (fd >= 0) close(fd);
}

// Switches a running client over to flooding. Nothing here empties flood again, so the client
// floods until it ends.
void StartFlood(TelnetClient& client, const std::string& bytes) {
    {
        std::lock_guard guard(client.lock);
        client.flood = bytes;
    }
    (void)!write(client.wake[1], "f", 1);
}

// Counts what the kernel accepted from send, which may be more than the door has read.
size_t Flooded(TelnetClient& client) {
    std::lock_guard guard(client.lock);
    return client.flooded;
}

// Makes a connected TCP pair, both ends owned by the caller; on failure past the listener's
// creation both are -1.
bool ConnectOverLoopback(int& clientEnd, int& doorEnd) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel pick a free port, and getsockname writes it into address for the
    // connect below.
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    clientEnd = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    // One thread can connect before it accepts, since the kernel completes the connection in the
    // listen queue.
    ok = ok && clientEnd >= 0 && connect(clientEnd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    doorEnd = ok ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    close(listener);
    if (doorEnd >= 0) return true;
    if (clientEnd >= 0) close(clientEnd);
    clientEnd = -1;
    return false;
}

}  // namespace e2e
