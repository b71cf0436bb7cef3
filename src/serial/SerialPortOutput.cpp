// The caller's bytes out: the output held back and written in one go, never blocking, waiting while the
// caller's XOFF or a full line holds it (with the time watch's check meanwhile), and telnet's own bytes
// ahead of it.
#include "serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/WaysOut.h"
#include "serial/CallerCharset.h"
#include "serial/LineSignals.h"
#include "serial/SerialPortParts.h"
#include "serial/TelnetCodec.h"

namespace SerialPort {
namespace {

// A wait is cut into slices so that a line signal landing just before poll() is still seen soon, and a
// DCD drop on a device whose driver does not hang up is noticed while output waits.
constexpr int kWaitSliceMs = 250;
// Output goes out in pieces so that the caller's XOFF stops it within a piece on lines where the kernel
// does not do XON/XOFF itself (sockets, pipes).
constexpr size_t kWriteChunk = 4096;
// Output held back beyond this goes out at once, so that a long text is sent while it is composed.
constexpr size_t kOutputBuffer = 16384;

void (*outputWaitCheck)() = nullptr;
bool inOutputWaitCheck = false;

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

// Telnet's own bytes are still waiting for the connection: the caller's data waits behind them.
bool TelnetCommandsWait() { return line.telnet && !(inherited.commandRest.empty() && inherited.commands.empty()); }

}  // namespace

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

// Writes the held-back output, in order, waiting while the caller's XOFF or a full line holds it. A line
// found down drops what is left; armed, that is the carrier-lost event. lookedAt: the input loop's read,
// for which the wait's look at the line, while it is the latest (Line::waitLook), serves for the first
// piece.
void WriteOutput(bool mayThrow, bool lookedAt) {
    if (line.open && line.telnet) SendTelnetCommands();
    if (!line.open || line.output.empty()) return;
    // Taken out of the line: what is queued while this waits (the session's last words) is the next
    // write's. The two buffers trade places and keep their room, so a page costs no allocation; a write
    // made while this one waits (the session's last words) takes a string of its own.
    std::string ownText;
    const bool nested = line.sendingBusy;
    std::string& text = nested ? ownText : line.sending;
    text.swap(line.output);
    struct Sent {
        std::string& text;
        bool nested;
        ~Sent() {
            text.clear();
            if (!nested) line.sendingBusy = false;
        }
    } sentGuard{text, nested};
    line.sendingBusy = true;
    NonBlockingWrites nonBlocking;
    size_t sent = 0;
    // The line is looked at (input, hang-up, the modem's carrier) before each piece goes out.
    bool lookAtLine = !(lookedAt && line.waitLook);
    line.waitLook = false;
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

void Queue(std::string_view composed) {
    if (!line.open) return;
    // The caller's character set first, then the line's framing of the bytes that result.
    if (line.telnet) {
        std::string& charset = line.charsetScratch;
        charset.clear();
        AppendCallerBytes(composed, charset);
        Telnet::AppendEscaped(charset, line.output);
    } else {
        AppendCallerBytes(composed, line.output);
    }
    if (line.output.size() >= kOutputBuffer) WriteOutput(true);
}

// The door is about to wait, or to hand the line to a program: what the line does next is news.
void Flush() {
    line.waitLook = false;
    WriteOutput(true);
}

void SendString(const std::string& composed) {
    Queue(composed);
    Flush();
}

void SetOutputWaitCheck(void (*check)()) { outputWaitCheck = check; }
void DropHeldOutput() { line.dropHeldOutput = true; }

}  // namespace SerialPort
