// The caller's bytes thrown away until the line is quiet: after a transfer, the receiver's last protocol
// bytes are no answer to the screen that follows.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/Clock.h"
#include "serial/SerialPort.h"
#include "terminal/ProtocolTail.h"
#include "terminal/Terminal.h"

namespace {

// The transfer front-end hands on the engine's last bytes before it ends, so a receiver has finished by
// the time the door looks: a short quiet moment is enough for what is still on its way. A closing
// header the receiver has begun is waited for to its end, whose CR would read as the caller's Enter.
constexpr int kQuietMs = 250;
constexpr int kLongestMs = 5000;

}  // namespace

void DiscardCallerInput() {
    if (!SerialPort::IsOpen()) return;
    const int64_t start = TheClock().MonotonicMs();
    ProtocolTail tail;
    for (;;) {
        std::string bytes;
        while (SerialPort::BufferedInput()) bytes += char(SerialPort::TakeHeldByte());
        FollowProtocolTail(tail, bytes);
        // A line that went down is found by the next output, as anywhere else.
        // A socket at its end stays readable: the line found down is the end too.
        if (SerialPort::LineSignalled() || SerialPort::InputFd() < 0 || SerialPort::CarrierLost()) return;
        int left = int(kLongestMs - (TheClock().MonotonicMs() - start));
        if (left <= 0) return;
        pollfd p{SerialPort::InputFd(), POLLIN, 0};
        int ready = poll(&p, 1, ProtocolTailUnfinished(tail) ? left : std::min(kQuietMs, left));
        if (ready == 0) return;
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0 && !(p.revents & POLLIN)) return;  // hung up: nothing more will come
    }
}
