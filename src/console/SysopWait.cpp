// The tick-counted wait: the line flushed, the sysop's screen drawn, then a sleep on the one clock that a
// key on the sysop's keyboard may end.
#include "console/SysopWait.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>

#include "base/Clock.h"
#include "console/LocalKeyboard.h"
#include "console/LocalScreen.h"
#include "serial/SerialPort.h"

namespace {

// The PC timer ticks 18.2 times a second; a unit of WaitSeconds is 18 of those ticks.
constexpr int64_t kTicksPerUnit = 18;
constexpr double kTicksPerSecond = 18.2;

}  // namespace

void WaitSeconds(int count, bool keyEnds) {
    if (count <= 0) return;
    // Whatever was written before the wait is what the caller and the sysop look at during it.
    SerialPort::Flush();
    LocalRefresh();
    Clock& clock = TheClock();
    int64_t total = int64_t(double(count) * kTicksPerUnit * 1000.0 / kTicksPerSecond + 0.5);
    int64_t deadline = clock.MonotonicMs() + total;
    bool watchKeyboard = keyEnds;
    for (;;) {
        if (watchKeyboard && LocalKeyWaiting()) {
            if (!ReadLocalKey().empty()) return;
            continue;
        }
        int64_t left = deadline - clock.MonotonicMs();
        if (left <= 0) return;
        pollfd fd{watchKeyboard ? LocalKeyboardFd() : -1, POLLIN, 0};
        int ready = clock.Poll(&fd, 1, int(std::min<int64_t>(left, 60000)));
        if (ready > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fd.revents & POLLIN))
            watchKeyboard = false;  // a keyboard that has gone away must not turn the wait into a spin
        if (ready < 0 && errno != EINTR) return;
    }
}
