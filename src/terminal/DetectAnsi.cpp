// The probe that finds out whether the caller's terminal understands ANSI: a cursor-position request,
// answered by ESC [ row ; column R.
#include "console/Clock.h"
#include "serial/SerialPort.h"
#include "session/DoorSession.h"
#include "session/Endings.h"
#include "terminal/Terminal.h"

namespace {

// ESC [ digits ; digits R: the whole answer, so the wait can stop as soon as it is in.
bool CompleteAnswer(const std::string& got) {
    size_t start = got.find("\x1b[");
    if (start == std::string::npos) return false;
    size_t i = start + 2;
    auto digits = [&] {
        size_t from = i;
        while (i < got.size() && got[i] >= '0' && got[i] <= '9') ++i;
        return i > from;
    };
    if (!digits() || i >= got.size() || got[i] != ';') return false;
    ++i;
    return digits() && i < got.size() && got[i] == 'R';
}

}  // namespace

void DetectAnsi() {
    CoreGuard([] {
        if (session.localOnly == 1) {
            session.ansiOn = -1;
            return;
        }
        SerialPort::FlushInput();
        SerialPort::SendString(" ");
        SerialPort::SendString("\x1b[6n");

        // Two seconds at most (36 ticks of 1/18.2 s), ended as soon as the whole answer is in.
        Clock& clock = TheClock();
        const int64_t deadline = clock.MonotonicMs() + 36 * 1000 / 18.2;
        std::string got;
        while (!CompleteAnswer(got)) {
            if (SerialPort::ByteAvailable()) {
                got += char(SerialPort::ReadByte());
                continue;
            }
            int64_t left = deadline - clock.MonotonicMs();
            if (left <= 0) break;
            pollfd p{SerialPort::InputFd(), POLLIN, 0};
            clock.Poll(&p, p.fd >= 0 ? 1 : 0, int(left));
        }
        if (got.find('[') != std::string::npos) {
            session.ansiOn = -1;
            SerialPort::FlushInput();
        }
    });
}
