// The probes of the caller's terminal: whether it understands ANSI (a cursor-position request,
// answered by ESC [ row ; column R), and then whether it decodes UTF-8 (the column one box character
// moves the cursor by).
#include "base/Clock.h"
#include "errors/Endings.h"
#include "serial/CallerCharset.h"
#include "serial/SerialPort.h"
#include "terminal/DetectAnsi.h"
#include "terminal/PositionReport.h"
#include "terminal/TerminalSession.h"

namespace {

// The ANSI probe waits WaitSeconds(2): 36 ticks of 1/18.2 s. The UTF-8 probe follows an answered one, so
// a second is plenty for the same round trip.
constexpr int64_t kAnsiWaitMs = int64_t(36 * 1000 / 18.2);
constexpr int64_t kUtf8WaitMs = 1000;
// An answer's bytes come together; this is plenty for the rest of one cut by the end of a wait.
constexpr int64_t kRestOfAnswerMs = 500;
// U+2500, the box drawings' horizontal line: one column on a UTF-8 terminal, three (Γ ö Ç) on a CP437 one.
constexpr const char* kBoxCharacter = "\xE2\x94\x80";
constexpr int kUtf8Column = 2;

// The caller's bytes until the position report is complete or the wait is over; sawBracket tells
// whether a "[" came among them.
PositionReport AwaitReport(int64_t waitMs, bool& sawBracket) {
    Clock& clock = TheClock();
    int64_t deadline = clock.MonotonicMs() + waitMs;
    bool extended = false;
    PositionReport report;
    sawBracket = false;
    // The bound holds however fast the caller's bytes come: a paste does not keep the wait going.
    while (!report.complete) {
        int64_t left = deadline - clock.MonotonicMs();
        // An answer begun when the wait ends is waited for a moment more: its rest, coming after the
        // probe, would be taken for keys.
        if (left <= 0 && !extended && report.stage != PositionReport::kNone) {
            deadline += kRestOfAnswerMs;
            extended = true;
            continue;
        }
        if (left <= 0) break;
        if (SerialPort::ByteAvailable()) {
            uint8_t b = SerialPort::ReadByte();
            sawBracket = sawBracket || b == '[';
            report.Take(b);
            continue;
        }
        pollfd p{SerialPort::InputFd(), POLLIN, 0};
        clock.Poll(&p, p.fd >= 0 ? 1 : 0, int(left));
    }
    return report;
}

// With the cursor put in column 1, one UTF-8 encoded box character, and the position asked again.
// Then the line is cleared and the cursor is back in column 1, so nothing of the probe stays on the
// screen whatever the answer.
CallerCharset ProbeUtf8() {
    SerialPort::SendString(std::string("\r") + kBoxCharacter + "\x1b[6n");
    bool sawBracket = false;
    PositionReport report = AwaitReport(kUtf8WaitMs, sawBracket);
    if (report.complete) SerialPort::FlushInput();
    SerialPort::SendString("\r\x1b[K");
    return report.complete && report.column == kUtf8Column ? kCharsetUtf8 : kCharsetCp437;
}

}  // namespace

void DetectAnsi() {
    CoreGuard([] {
        if (!CallerOnLine()) {
            Caller().ansiOn = true;
            if (CallerCharsetInUse() == kCharsetProbe) SetCallerCharset(kCharsetCp437);
            return;
        }
        SerialPort::FlushInput();
        SerialPort::SendString(" ");
        SerialPort::SendString("\x1b[6n");

        // Two seconds at most, ended as soon as the whole answer is in.
        bool sawBracket = false;
        PositionReport report = AwaitReport(kAnsiWaitMs, sawBracket);
        if (sawBracket) {
            Caller().ansiOn = true;
            SerialPort::FlushInput();
        }
        // Only a terminal that answered in full is asked the second question; the rest stay CP437.
        if (CallerCharsetInUse() == kCharsetProbe)
            SetCallerCharset(report.complete ? ProbeUtf8() : kCharsetCp437);
    });
}
