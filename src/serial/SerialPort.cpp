// The caller's line over Linux descriptors: a raw tty set-up that is given back at Close, the receive
// buffer with the caller's XON/XOFF, carrier from DCD or from hang-up, and the BBS's line signals.
#include "serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "serial/CallerCharset.h"
#include "base/Monotonic.h"
#include "serial/InheritedHandle.h"
#include "serial/LineSignals.h"
#include "serial/TelnetCodec.h"
#include "base/WaysOut.h"

namespace SerialPort {
namespace {

constexpr size_t kBufferSize = 2048;
constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;
constexpr int kXonXoffBit = 1;
constexpr int kRtsCtsBit = 2;
// A wait is cut into slices so that a line signal landing just before poll() is still seen soon, and a
// DCD drop on a device whose driver does not hang up is noticed while output waits.
constexpr int kWaitSliceMs = 250;
// Output goes out in pieces so that the caller's XOFF stops it within a piece on lines where the kernel
// does not do XON/XOFF itself (sockets, pipes).
constexpr size_t kWriteChunk = 4096;
// Output held back beyond this goes out at once, so that a long text is sent while it is composed.
constexpr size_t kOutputBuffer = 16384;

struct SavedTty {
    int fd = -1;
    termios settings{};  // as found at Open, given back at Close
    termios raw{};       // as the line set it, kept by the re-check
};

struct Line {
    bool open = false;
    bool stdio = false;
    bool ownsFd = false;  // a device we opened; stdio descriptors belong to the BBS
    int inFd = -1;
    int outFd = -1;
    bool xonXoff = false;
    bool kernelFlow = false;  // the tty obeys the caller's XON/XOFF itself and never hands them to us
    bool modemLines = false;  // DCD tells whether the caller is there
    bool outIsIn = false;     // both descriptors are one open file (a terminal's): one look sees both
    bool down = false;
    bool heldByCaller = false;  // the caller sent XOFF and no XON yet
    bool telnet = false;        // the inherited socket: telnet framing both ways
    bool dropHeldOutput = false;  // the session is ending past its limits: output no longer waits
    SavedTty ttys[2];
    int ttyCount = 0;
    uint8_t buffer[kBufferSize];
    size_t head = 0;
    size_t count = 0;
    int64_t drainedAtNs = 0;  // when a read last emptied the kernel's queue (see kFreshLookNs)
    int64_t lookedAtNs = 0;   // when the last whole look at the line found it up
    int64_t waitedAtNs = 0;   // when the input wait's poll, a look of its own, last found it up
    // What the door has composed for the caller and not yet written: it goes out in one write when the
    // door next reads, waits, hands the line to a program or ends, or when it has grown to kOutputBuffer.
    std::string output;
    // How output is written without ever blocking (see OpenWriteSide): outFd itself, or a description of
    // the door's own, closed with the line.
    int writeFd = -1;
    // write() on writeFd; send() with MSG_DONTWAIT on a socket; write() with the descriptor made
    // non-blocking for the while.
    enum class WriteWay : uint8_t { kWrite, kSend, kToggledWrite } writeWay = WriteWay::kWrite;
};

Line line;
bool eventArmed = false;
void (*outputWaitCheck)() = nullptr;
bool inOutputWaitCheck = false;
// The device of the last Open that found it, so that a re-open after the device went away (a pty whose
// master side closed) reads as a dropped line rather than a broken installation.
std::string lastDevicePath;

// The descriptor DOOR32.SYS named, kept over Close and re-open; the telnet state with it, since the
// negotiation is the connection's, not one Open's.
struct Inherited {
    int kind = 0;
    int fd = -1;
    Telnet::State telnet = Telnet::LineState();
    bool greeted = false;
    // Telnet's own bytes the connection has not taken yet: the rest of a command partly sent, then whole
    // commands, at most one answer for each option and side (Telnet::Decode keeps them so). A client
    // that reads nothing therefore holds a few bytes here, never an answer for each of its requests.
    std::string commandRest;
    std::string commands;
};
Inherited inherited;

speed_t SpeedCode(int32_t speed) {
    static constexpr struct {
        int32_t bps;
        speed_t code;
    } kSpeeds[] = {{300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},
                   {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
                   {230400, B230400}};
    for (const auto& entry : kSpeeds)
        if (entry.bps == speed) return entry.code;
    return B0;
}

void RaiseDtrRts(int fd) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &lines);  // a pty has no modem lines to raise
}

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

termios MakeRaw(int fd, const termios& found, int32_t speed, int flowControl) {
    termios raw = found;
    cfmakeraw(&raw);
    raw.c_iflag &= ~(IXON | IXOFF | IXANY);
    raw.c_cflag &= ~(CRTSCTS | HUPCL);
    raw.c_cflag |= CREAD;
    if (flowControl & kXonXoffBit) raw.c_iflag |= IXON | IXOFF;
    if (flowControl & kRtsCtsBit) raw.c_cflag |= CRTSCTS;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (speed_t code = SpeedCode(speed); code != B0) cfsetspeed(&raw, code);
    LineSignals::SetTtyModes(fd, raw);
    RaiseDtrRts(fd);
    tcgetattr(fd, &raw);  // as the driver took it, for the re-check's comparison
    return raw;
}

void SaveTty(int fd) {
    if (!isatty(fd)) return;
    SavedTty& saved = line.ttys[line.ttyCount];
    if (tcgetattr(fd, &saved.settings) != 0) return;
    saved.fd = fd;
    ++line.ttyCount;
}

// The caller's XOFF can stop the line between poll() and write(), and a write that waited then would
// wait for an XON it can no longer read: the door's writes never block. The line's own descriptor stays
// blocking (it may be the BBS's, and the programs the door runs get it), so the non-blocking mode is
// set once, on a description of the door's own: a socket is sent to with MSG_DONTWAIT, anything else
// (a tty, a pipe) is opened once more, non-blocking, through /proc. Where that open is refused (a tty
// in exclusive mode), the flag is set on the line's descriptor only while output is being written. A
// regular file never blocks, and a second description of it would write at its own offset.
void OpenWriteSide(int outFd) {
    line.writeFd = outFd;
    struct stat st {};
    if (fstat(outFd, &st) != 0 || S_ISREG(st.st_mode)) return;
    if (S_ISSOCK(st.st_mode)) {
        line.writeWay = Line::WriteWay::kSend;
        return;
    }
    int fd = -1;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        fd = open(("/proc/self/fd/" + std::to_string(outFd)).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        line.writeFd = fd;
    } else {
        line.writeWay = Line::WriteWay::kToggledWrite;
    }
}

// One write of what the line takes now; -1 with EAGAIN when it takes nothing.
ssize_t WriteSome(const char* bytes, size_t n) {
    if (line.writeWay == Line::WriteWay::kSend) return send(line.writeFd, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    return write(line.writeFd, bytes, n);
}

// Only for a line whose output could not be opened a second time.
struct NonBlockingWrites {
    int fd, flags;
    bool toggled;
    NonBlockingWrites() : fd(line.writeFd), flags(-1), toggled(false) {
        if (line.writeWay != Line::WriteWay::kToggledWrite) return;
        flags = fcntl(fd, F_GETFL);
        toggled = flags >= 0 && !(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    }
    ~NonBlockingWrites() {
        int savedErrno = errno;
        if (toggled) fcntl(fd, F_SETFL, flags);
        errno = savedErrno;
    }
    NonBlockingWrites(const NonBlockingWrites&) = delete;
    NonBlockingWrites& operator=(const NonBlockingWrites&) = delete;
};

void StartLine(int inFd, int outFd, bool stdio, int32_t speed, int flowControl) {
    line.open = true;
    line.stdio = stdio;
    line.ownsFd = !stdio;
    line.inFd = inFd;
    line.outFd = outFd;
    line.xonXoff = (flowControl & kXonXoffBit) != 0;
    // Both are saved before either is changed: on a stdio pty they are one terminal.
    SaveTty(inFd);
    if (outFd != inFd) SaveTty(outFd);
    for (int i = 0; i < line.ttyCount; ++i)
        line.ttys[i].raw = MakeRaw(line.ttys[i].fd, line.ttys[i].settings, speed, flowControl);
    line.kernelFlow = line.xonXoff && line.ttyCount > 0 && line.ttys[0].fd == inFd;
    OpenWriteSide(outFd);
    // Standard input and output on one terminal are one open file, and one look at it sees both; a
    // pipe's two ends are one file too, but a hang-up at its reading end is not seen at its writing end.
    struct stat in {}, out {};
    line.outIsIn = outFd == inFd || (fstat(inFd, &in) == 0 && fstat(outFd, &out) == 0 && !S_ISFIFO(in.st_mode) &&
                                     in.st_dev == out.st_dev && in.st_ino == out.st_ino && in.st_rdev == out.st_rdev);
    // A line set to ignore modem control (CLOCAL: a direct cable, an adapter without DCD) is watched for
    // hang-up like a pty.
    int bits = 0;
    if (line.ttyCount > 0 && line.ttys[0].fd == inFd && !(line.ttys[0].settings.c_cflag & CLOCAL))
        line.modemLines = ioctl(inFd, TIOCMGET, &bits) == 0;
}

std::string LinePath(int port) {
    const char* value = getenv(("MARLSTONE_COM" + std::to_string(port)).c_str());
    if (value == nullptr || value[0] == '\0' || strcmp(value, "stdio") == 0) return {};
    return value;
}

void Keep(const uint8_t* bytes, size_t n, bool store) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        if (line.xonXoff && (b == kXon || b == kXoff)) {
            line.heldByCaller = b == kXoff;
        } else if (store && line.count < kBufferSize) {
            line.buffer[(line.head + line.count) % kBufferSize] = b;
            ++line.count;
        }
    }
}

// Telnet's own bytes (the offer, the answers to the client) go out ahead of anything queued after them,
// without waiting on a caller's XOFF: they are the connection's, not the caller's data. Never waited
// for: what the connection does not take now stays for the next look at the line or the next output.
void SendTelnetCommands() {
    while (!line.down) {
        std::string& bytes = inherited.commandRest.empty() ? inherited.commands : inherited.commandRest;
        if (bytes.empty()) return;
        ssize_t n = send(line.outFd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            line.down = true;
            return;
        }
        size_t sent = size_t(n);
        if (&bytes == &inherited.commands && sent % Telnet::kCommandSize != 0) {
            // A command cut short is finished, as it stands, before any other.
            size_t end = sent - sent % Telnet::kCommandSize + Telnet::kCommandSize;
            inherited.commandRest = bytes.substr(sent, end - sent);
            sent = end;
        }
        bytes.erase(0, sent);
    }
}

// Telnet's own bytes are still waiting for the connection: the caller's data waits behind them.
bool TelnetCommandsWait() { return line.telnet && !(inherited.commandRest.empty() && inherited.commands.empty()); }

// The caller's bytes as read, taken out of their telnet framing where the line has it.
void Received(const uint8_t* bytes, size_t n, bool store) {
    if (!line.telnet) {
        Keep(bytes, n, store);
        return;
    }
    std::string data;
    Telnet::Decode(inherited.telnet, std::string_view(reinterpret_cast<const char*>(bytes), n), data,
                   inherited.commands);
    SendTelnetCommands();
    Keep(reinterpret_cast<const uint8_t*>(data.data()), data.size(), store);
}

// One read of at most `room` bytes; how many came, 0 when none did (and the line may now be down).
size_t ReadSome(size_t room, bool store) {
    uint8_t chunk[kBufferSize];
    ssize_t n = read(line.inFd, chunk, std::min(room, sizeof chunk));
    if (n > 0) {
        Received(chunk, size_t(n), store);
        return size_t(n);
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) line.down = true;
    return 0;
}

// A read that took less than it could have emptied the kernel's queue. The next unhurried Fill within
// this long takes that look as its own instead of asking again (a look at an empty tty makes the kernel
// finish its pending input work first, and the input loop looks at the line twice a turn); a byte that
// came since is taken at the next look, a turn later.
constexpr int64_t kFreshLookNs = 1000000;

// Below this many buffered bytes the descriptor is read again while the caller's bytes are being taken
// one by one; above it the buffer serves them without a look at the kernel, so that a caller who sends
// faster than the door reads costs one read for many bytes, not one for each.
constexpr size_t kLowWater = kBufferSize / 2;

// Bytes that leave nothing in the buffer (a telnet client's requests) would keep one look reading for as
// long as the caller sends: a look makes at most this many reads, and the door's turn (the line signals,
// the clock) comes between two looks however fast the caller sends.
constexpr int kReadsAtOneLook = 8;

// Takes into the buffer what the descriptor holds, never more than fits: the rest stays with the kernel,
// whose own flow control then holds the caller back. Eager: whatever the buffer holds (output that is
// waiting must see the caller's XOFF behind type-ahead); otherwise only below the low-water mark.
// readable: a poll has just said so, with these events. How many bytes were read (telnet's included).
size_t Fill(bool eager = true, bool readable = false, short events = POLLIN) {
    if (!line.open || line.inFd < 0 || line.down) return 0;
    if (!eager && line.count > kLowWater) return 0;
    if (!eager && !readable && line.drainedAtNs != 0) {
        bool fresh = MonotonicNs() - line.drainedAtNs < kFreshLookNs;
        line.drainedAtNs = 0;
        if (fresh) return 0;
    }
    size_t taken = 0;
    for (int reads = 0; line.count < kBufferSize && reads < kReadsAtOneLook; ++reads) {
        if (!readable) {
            pollfd p{line.inFd, POLLIN | POLLRDHUP, 0};
            int ready = poll(&p, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return taken;
            if (!(p.revents & POLLIN)) {
                line.down = true;
                return taken;
            }
            events = p.revents;
        }
        readable = false;
        size_t room = kBufferSize - line.count;
        size_t got = ReadSome(room, true);
        taken += got;
        if (got == 0) return taken;
        if (got < room) {
            // All there was is in; a hang-up that came with it is the line's end.
            if (events & (POLLHUP | POLLRDHUP)) line.down = true;
            line.drainedAtNs = MonotonicNs();
            return taken;
        }
    }
    return taken;
}

// One look at both descriptors: the caller's bytes (an XOFF among them) are taken in, and a hang-up on
// either side is seen. The descriptors to look at, and what a poll of them found.
int LookFds(pollfd* fds) {
    fds[0] = {line.inFd, POLLIN | POLLRDHUP, 0};
    if (line.outIsIn) return 1;
    fds[1] = {line.outFd, 0, 0};
    return 2;
}

void TakeLook(const pollfd* fds, int count, bool eager) {
    constexpr short kGone = POLLHUP | POLLERR | POLLNVAL;
    if (fds[0].revents & POLLIN)
        Fill(eager, true, fds[0].revents);
    else if (fds[0].revents & (kGone | POLLRDHUP))
        line.down = true;
    if (count > 1 && (fds[1].revents & kGone)) line.down = true;
}

bool HungUp(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP));
}

// Looks at the line; once found down it stays down until Close. Not eager: while the caller's bytes are
// being taken from a buffer above its low-water mark, only the line signals are looked at; the kernel is
// asked again once the buffer runs low, a few hundred bytes later.
bool Down(bool eager = true) {
    if (!line.open) return false;
    if (LineSignals::Received() != 0) line.down = true;
    if (line.down) return true;
    if (!eager && line.count > kLowWater) return false;
    // The input wait's poll looked at both descriptors: until kFreshLookNs after it, it serves as this
    // look (the door answering a key and composing its reply). Line signals and the modem's carrier
    // are still looked at below, and a write to a line that has gone fails and is seen there.
    const bool waited = line.waitedAtNs != 0 && MonotonicNs() - line.waitedAtNs < kFreshLookNs;
    if (!waited) {
        line.waitedAtNs = 0;
        pollfd p[2];
        const int count = LookFds(p);
        if (poll(p, nfds_t(count), 0) > 0) TakeLook(p, count, eager);
    }
    if (line.down) return true;
    if (line.modemLines) {
        int bits = 0;
        if (ioctl(line.inFd, TIOCMGET, &bits) == 0) {
            if (!(bits & TIOCM_CD)) line.down = true;
        } else if (errno == EIO) {
            line.down = true;
        }
    }
    // With the buffer full, Fill leaves the rest of the input unread, and a hang-up behind it unseen.
    if (!line.down && line.count >= kBufferSize && HungUp(line.inFd, POLLRDHUP)) line.down = true;
    if (!line.down) line.lookedAtNs = MonotonicNs();
    return line.down;
}

// The inherited descriptor as the line; a descriptor gone since the last Open is a line that is down.
void OpenInherited(int32_t speed, int flowControl) {
    if (fcntl(inherited.fd, F_GETFD) < 0) {
        line.open = true;
        line.down = true;
        return;
    }
    StartLine(inherited.fd, inherited.fd, false, speed, flowControl);
    line.ownsFd = false;  // the BBS's: Close leaves it open
    line.telnet = inherited.kind == int(HandleKind::kTelnet);
    if (line.telnet && !inherited.greeted) {
        inherited.greeted = true;
        inherited.commands += Telnet::Greeting(inherited.telnet);
        SendTelnetCommands();
    }
}

// Writes the held-back output, in order, waiting while the caller's XOFF or a full line holds it. A line
// found down drops what is left; armed, that is the carrier-lost event. lookedAt: the input loop's own
// look at the line, just made, serves for the first piece.
void WriteOutput(bool mayThrow, bool lookedAt = false) {
    if (line.open && line.telnet) SendTelnetCommands();
    if (!line.open || line.output.empty()) return;
    // Taken out of the line: what is queued while this waits (the session's last words) is the next write's.
    const std::string text = std::move(line.output);
    line.output.clear();
    NonBlockingWrites nonBlocking;
    size_t sent = 0;
    // The line is looked at (input, hang-up, the modem's carrier) before each piece goes out.
    bool lookAtLine = !(lookedAt && line.lookedAtNs != 0 && MonotonicNs() - line.lookedAtNs < kFreshLookNs);
    line.lookedAtNs = 0;
    while (sent < text.size()) {
        if (lookAtLine || LineSignals::Received() != 0 || line.down) {
            if (Down()) {
                if (mayThrow && eventArmed) throw CarrierLostEvent{};
                return;
            }
            lookAtLine = false;
        }
        if (line.telnet) SendTelnetCommands();
        if (!line.heldByCaller && !TelnetCommandsWait()) {
            ssize_t n = WriteSome(text.data() + sent, std::min(text.size() - sent, kWriteChunk));
            if (n > 0) {
                sent += size_t(n);
                lookAtLine = true;
                continue;
            }
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                line.down = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
        }
        // No room for output, or the caller's XOFF holds it: wait for room or for the caller. While the
        // buffer is full the caller's bytes are left to the kernel, except when only the caller's XON can
        // let us go on: then what does not fit is lost, as in a UART overrun. A tty that obeys XOFF
        // itself sees the XON only in input it can still take in, so there the input is read whenever
        // the output cannot go on.
        if (line.dropHeldOutput) return;
        if (outputWaitCheck && !inOutputWaitCheck) {
            // Whatever the check sends (the session's last words) cannot come back here.
            struct Checking {
                Checking() { inOutputWaitCheck = true; }
                ~Checking() { inOutputWaitCheck = false; }
            } checking;
            outputWaitCheck();
            if (line.dropHeldOutput) return;
        }
        bool room = line.count < kBufferSize;
        bool overrun = !room && (line.heldByCaller || line.kernelFlow);
        pollfd p[2] = {{line.outFd, short(line.heldByCaller && !TelnetCommandsWait() ? 0 : POLLOUT), 0},
                       {line.inFd, POLLIN | POLLRDHUP, 0}};
        int ready = poll(p, (room || overrun) ? 2 : 1, kWaitSliceMs);
        if (ready > 0 && overrun && (p[1].revents & POLLIN) && !(p[0].revents & POLLOUT)) ReadSome(kBufferSize, false);
        lookAtLine = true;
    }
}

}  // namespace

bool UseInheritedLine(int kind, int fd, std::string& why) {
    if (kind != int(HandleKind::kSerial) && kind != int(HandleKind::kTelnet)) {
        why = "is of an unknown comm type";
        return false;
    }
    why = InheritedHandleProblem(HandleKind(kind), fd);
    if (!why.empty()) return false;
    inherited = Inherited{};
    inherited.kind = kind;
    inherited.fd = fd;
    return true;
}

void ForgetInheritedLine() { inherited = Inherited{}; }

bool IsTelnet() { return line.open && line.telnet; }
bool InheritedApartFromStdio() { return inherited.kind != 0 && !SameAsStdio(inherited.fd); }

void Open(int port, int /*irq*/, int /*dataBits*/, int /*parity*/, int32_t speed, int flowControl) {
    Close();
    if (port <= 0) return;
    LineSignals::IgnoreBrokenPipe();
    if (inherited.kind != 0) {
        OpenInherited(speed, flowControl);
        return;
    }
    std::string path = LinePath(port);
    if (path.empty()) {
        StartLine(STDIN_FILENO, STDOUT_FILENO, true, speed, flowControl);
        return;
    }
    // Without O_NONBLOCK the open of a modem line waits for carrier; the flag goes again at once because
    // the programs the door runs get this descriptor as their standard input and output.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))) {
        close(fd);
        fd = -1;
        errno = ENODEV;
    }
    if (fd < 0) {
        if (path == lastDevicePath) {
            line.open = true;
            line.down = true;
            return;
        }
        throw DoorError{DosError::deviceUnavailable};
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    lastDevicePath = path;
    StartLine(fd, fd, false, speed, flowControl);
}

void OpenFds(int inFd, int outFd) {
    Close();
    inherited = Inherited{};
    LineSignals::IgnoreBrokenPipe();
    StartLine(inFd, outFd, true, 0, kXonXoffBit | kRtsCtsBit);
}

void Close() {
    if (!line.open) return;
    WriteOutput(false);
    if (line.writeFd != line.outFd) close(line.writeFd);
    for (int i = line.ttyCount - 1; i >= 0; --i) {
        termios found = line.ttys[i].settings;
        // Our close of a device may be its last, and with HUPCL that would drop DTR under the caller.
        if (line.ownsFd) found.c_cflag &= ~HUPCL;
        LineSignals::SetTtyModes(line.ttys[i].fd, found);
    }
    if (line.ownsFd && line.inFd >= 0) close(line.inFd);
    line = Line{};
}

void Recheck() {
    if (!line.open || line.down || line.stdio) return;
    for (int i = 0; i < line.ttyCount; ++i) {
        termios now{};
        if (tcgetattr(line.ttys[i].fd, &now) != 0) continue;
        // Set again only where something changed them: a change of modes may make a driver flush.
        if (!SameModes(now, line.ttys[i].raw)) LineSignals::SetTtyModes(line.ttys[i].fd, line.ttys[i].raw);
        RaiseDtrRts(line.ttys[i].fd);
    }
}

void FlushInput() {
    if (!line.open || line.inFd < 0) return;
    Flush();
    line.head = 0;
    line.count = 0;
    if (isatty(line.inFd)) {
        tcflush(line.inFd, TCIFLUSH);
        return;
    }
    // A source that never runs dry (a fast sender) must not keep us here.
    for (int round = 0; round < 32 && !line.down; ++round) {
        if (Fill() == 0) break;
        line.head = 0;
        line.count = 0;
    }
}

int ByteAvailable() {
    if (!line.open) return 0;
    Flush();
    if (Down()) {
        if (eventArmed) throw CarrierLostEvent{};
        return 0;
    }
    return line.count > 0 ? 1 : 0;
}

uint8_t ReadByte() {
    if (!line.open) return 0;
    // What has just been written is the caller's to answer: the look for the answer is left to the wait
    // that follows when nothing is buffered, whose poll sees what the kernel holds.
    const bool wrote = !line.output.empty();
    WriteOutput(true, true);
    if (!wrote) Fill(false);
    return TakeHeldByte();
}

uint8_t TakeHeldByte() {
    if (line.count == 0) return 0;
    uint8_t b = line.buffer[line.head];
    line.head = (line.head + 1) % kBufferSize;
    --line.count;
    return b;
}

int CarrierLost() { return Down(false) ? 1 : 0; }

void Queue(std::string_view composed) {
    if (!line.open) return;
    // The caller's character set first, then the line's framing of the bytes that result.
    if (line.telnet) {
        std::string charset;
        AppendCallerBytes(composed, charset);
        Telnet::AppendEscaped(charset, line.output);
    } else {
        AppendCallerBytes(composed, line.output);
    }
    if (line.output.size() >= kOutputBuffer) WriteOutput(true);
}

void Flush() { WriteOutput(true); }

void SendString(const std::string& composed) {
    Queue(composed);
    Flush();
}

void SetOutputWaitCheck(void (*check)()) { outputWaitCheck = check; }
void DropHeldOutput() { line.dropHeldOutput = true; }

void ArmCarrierEvent(bool armed) { eventArmed = armed; }
bool CarrierEventArmed() { return eventArmed; }

int InputFd() { return line.open ? line.inFd : -1; }
int OutputFd() { return line.open ? line.outFd : -1; }

int LineWaitFds(pollfd* fds) { return line.open && line.inFd >= 0 ? LookFds(fds) : 0; }

void LineWaited(const pollfd* fds, int count) {
    if (!line.open || line.down || count == 0) return;
    TakeLook(fds, count, false);
    if (!line.down) line.waitedAtNs = MonotonicNs();
}

bool BufferedInput() {
    // As ReadByte: what has just been written is the caller's to answer, and the wait looks for it.
    const bool wrote = !line.output.empty();
    WriteOutput(true, true);
    if (!wrote) Fill(false);
    return line.count > 0;
}

bool HeldInput() {
    Flush();
    return line.count > 0;
}

bool IsOpen() { return line.open; }
bool IsStdio() { return line.open && line.stdio; }
bool IsDevice(int port) { return port > 0 && !LinePath(port).empty(); }

// A poll() waiting on the line must wake at once.
void InstallLineSignals() { LineSignals::Install(LineSignals::Interrupted::wakeCalls); }
bool LineSignalled() { return LineSignals::Received() != 0; }

}  // namespace SerialPort
