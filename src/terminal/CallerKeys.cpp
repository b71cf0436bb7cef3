// The caller's bytes as keys, and type-ahead thrown away. A terminal's cursor-position report is an
// answer, never a key: the probes' answers may come after the probes stopped waiting (a slow link), and
// a terminal may send one at any time. Every byte ReadInput takes from the caller passes here, so no
// prompt ever sees one.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/Clock.h"
#include "serial/CallerCharset.h"
#include "serial/SerialPort.h"
#include "session/DoorSession.h"
#include "terminal/PositionReport.h"
#include "terminal/Terminal.h"

namespace {

// A report's bytes come together; a gap this long after its ESC means the caller typed an ESC (or
// the line lost the rest), and the held bytes are keys after all.
constexpr int64_t kSequenceGapMs = 500;
// ESC [ five digits ; five digits R, and a little room: a longer run is no report.
constexpr size_t kLongestReport = 16;

// A burst of type-ahead (a paste) goes on as long as its bytes keep coming this close together; it is
// dropped for this long at most, so that a caller who never stops sending still gets an answer.
constexpr int64_t kBurstGapMs = 200;
constexpr int64_t kLongestDropMs = 2000;

struct HeldSequence {
    std::string held;        // from an ESC on, while the bytes may still be a report
    PositionReport report;
    int64_t since = 0;       // when the ESC came
    std::string released;    // bytes that were held and are keys after all, oldest first
};
HeldSequence keys;

void Release() {
    keys.released += keys.held;
    keys.held.clear();
}

void Hold(uint8_t b) {
    // An ESC in the middle begins a report of its own: what came before it is keys.
    if (b == PositionReport::kEsc && !keys.held.empty()) Release();
    if (keys.held.empty()) {
        keys.report = PositionReport{};
        keys.since = TheClock().MonotonicMs();
    }
    keys.held += char(b);
    keys.report.Take(b);
    if (keys.report.complete)
        keys.held.clear();
    else if (keys.report.stage == PositionReport::kNone || keys.held.size() > kLongestReport)
        Release();
}

bool GapPassed() { return TheClock().MonotonicMs() - keys.since >= kSequenceGapMs; }

}  // namespace

uint8_t NextCallerKey() {
    for (;;) {
        if (!keys.released.empty()) {
            auto b = uint8_t(keys.released.front());
            keys.released.erase(0, 1);
            return b;
        }
        uint8_t b = ReadCallerByte();
        if (b == 0) {
            if (keys.held.empty() || !GapPassed()) return 0;
            Release();
            continue;
        }
        if (keys.held.empty() && b != PositionReport::kEsc) return b;
        Hold(b);
    }
}

int CallerKeyWaitMs() {
    if (keys.held.empty()) return -1;
    return int(std::max<int64_t>(0, keys.since + kSequenceGapMs - TheClock().MonotonicMs()));
}

void DropCallerTypeAhead() {
    keys = HeldSequence{};
    if (!CallerOnLine()) return;
    Clock& clock = TheClock();
    const int64_t start = clock.MonotonicMs();
    for (;;) {
        SerialPort::FlushInput();
        // A line that went down, or a signal, is the next turn's to handle.
        if (SerialPort::LineSignalled() || SerialPort::InputFd() < 0 || SerialPort::CarrierLost()) return;
        const int64_t left = kLongestDropMs - (clock.MonotonicMs() - start);
        if (left <= 0) return;
        pollfd p{SerialPort::InputFd(), POLLIN, 0};
        const int ready = clock.Poll(&p, 1, int(std::min<int64_t>(kBurstGapMs, left)));
        if (ready == 0) return;
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0 && !(p.revents & POLLIN)) return;  // hung up: nothing more will come
    }
}
