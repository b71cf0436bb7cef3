// The caller's bytes thrown away until the line is quiet: after a transfer, the receiver's last protocol
// bytes are no answer to the screen that follows.
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "console/Clock.h"
#include "serial/SerialPort.h"
#include "terminal/Terminal.h"

namespace {

// Long enough for a receiver's closing header, its retry included, to have come; short beside a caller's
// reading of the next screen.
constexpr int kQuietMs = 1000;
constexpr int kLongestMs = 5000;

}  // namespace

void DiscardCallerInput() {
    if (!SerialPort::IsOpen()) return;
    const int64_t start = TheClock().MonotonicMs();
    for (;;) {
        SerialPort::FlushInput();
        // A line that went down is found by the next output, as anywhere else.
        // A socket at its end stays readable: the line found down is the end too.
        if (SerialPort::LineSignalled() || SerialPort::InputFd() < 0 || SerialPort::CarrierLost()) return;
        int left = int(kLongestMs - (TheClock().MonotonicMs() - start));
        if (left <= 0) return;
        pollfd p{SerialPort::InputFd(), POLLIN, 0};
        int ready = poll(&p, 1, std::min(kQuietMs, left));
        if (ready == 0) return;
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0 && !(p.revents & POLLIN)) return;  // hung up: nothing more will come
    }
}
