// The caller's bytes thrown away until the line is quiet: after a transfer, the receiver's last protocol
// bytes are no answer to the screen that follows; after a wrong key, the rest of a paste is none either.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/Clock.h"
#include "serial/ProtocolTail.h"
#include "serial/SerialPort.h"
#include "terminal/DiscardInput.h"

namespace {

// The transfer front-end hands on the engine's last bytes before it ends, so a receiver has finished by
// the time the door looks: a short quiet moment is enough for what is still on its way. A closing
// header the receiver has begun is waited for to its end, whose CR would read as the caller's Enter.
constexpr int kQuietMs = 250;
constexpr int kLongestMs = 5000;

}  // namespace

void ThrowAwayCallerBytes(int quietMs, int longestMs, ProtocolTail* tail) {
    Clock& clock = TheClock();
    const int64_t start = clock.MonotonicMs();
    for (;;) {
        if (tail == nullptr) {
            SerialPort::FlushInput();
        } else {
            std::string bytes;
            while (SerialPort::BufferedInput()) bytes += char(SerialPort::TakeHeldByte());
            FollowProtocolTail(*tail, bytes);
        }
        // A line that went down, or a signal, is found by the next output or turn, as anywhere else.
        // A socket at its end stays readable: the line found down is the end too.
        if (SerialPort::LineSignalled() || SerialPort::InputFd() < 0 || SerialPort::CarrierLost()) return;
        const int left = int(longestMs - (clock.MonotonicMs() - start));
        if (left <= 0) return;
        const bool waitOn = tail != nullptr && ProtocolTailUnfinished(*tail);
        pollfd p{SerialPort::InputFd(), POLLIN, 0};
        const int ready = clock.Poll(&p, 1, waitOn ? left : std::min(quietMs, left));
        if (ready == 0) return;
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0 && !(p.revents & POLLIN)) return;  // hung up: nothing more will come
    }
}

void DiscardCallerInput() {
    if (!SerialPort::IsOpen()) return;
    ProtocolTail tail;
    ThrowAwayCallerBytes(kQuietMs, kLongestMs, &tail);
}
