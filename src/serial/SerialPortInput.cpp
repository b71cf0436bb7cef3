// The caller's bytes in: the receive buffer, filled from the descriptor a look at a time, the caller's
// XON/XOFF taken out of them and telnet's framing taken apart.
#include "serial/SerialPort.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/WaysOut.h"
#include "serial/SerialPortParts.h"
#include "serial/TelnetCodec.h"

namespace SerialPort {
namespace {

constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;

// Bytes that leave nothing in the buffer (a telnet client's requests) would keep one look reading for as
// long as the caller sends: a look makes at most this many reads, and the door's turn (the line signals,
// the clock) comes between two looks however fast the caller sends.
constexpr int kReadsAtOneLook = 8;

// The caller's bytes into the buffer, the caller's XON and XOFF taken out of them where the line obeys
// them; store false takes only those (the rest is lost, as in an overrun).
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

}  // namespace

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

// Takes into the buffer what the descriptor holds, never more than fits: the rest stays with the kernel,
// whose own flow control then holds the caller back. Eager: whatever the buffer holds (output that is
// waiting must see the caller's XOFF behind type-ahead); otherwise only below the low-water mark.
// readable: a poll has just said so, with these events. How many bytes were read (telnet's included).
size_t Fill(bool eager, bool readable, short events) {
    if (!line.open || line.inFd < 0 || line.down) return 0;
    if (!eager && line.count > kLowWater) return 0;
    if (!eager && !readable && line.drained) {
        line.drained = false;
        return 0;
    }
    line.drained = false;
    size_t taken = 0;
    for (int reads = 0; line.count < kBufferSize && reads < kReadsAtOneLook; ++reads) {
        if (!readable) {
            line.waitLook = false;  // a newer look, of the input alone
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
            line.drained = true;
            return taken;
        }
    }
    return taken;
}

void FlushInput() {
    if (!line.open || line.inFd < 0) return;
    Flush();
    line.head = 0;
    line.count = 0;
    line.drained = false;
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

}  // namespace SerialPort
