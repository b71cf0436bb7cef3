// The caller's bytes as keys, and type-ahead thrown away. A terminal's cursor-position report is an
// answer, never a key: the probes' answers may come after the probes stopped waiting (a slow link), and
// a terminal may send one at any time. So is a ZModem receiver's hex header, with the XON and "OO" after
// it: a receiver that missed the sender's last words says its closing header again, and that header's
// CR would answer the next prompt. Every byte ReadInput takes from the caller passes here, so no prompt
// ever sees one.

#include <algorithm>
#include <string>

#include "base/Clock.h"
#include "serial/CallerCharset.h"
#include "serial/ProtocolTail.h"
#include "serial/SerialPort.h"
#include "terminal/CallerKeys.h"
#include "terminal/DiscardInput.h"
#include "terminal/PositionReport.h"
#include "terminal/TerminalSession.h"

namespace {

// An answer's bytes come together; a gap this long after its first byte means the caller typed an ESC
// or a "*" (or the line lost the rest), and the held bytes are keys after all. A receiver's XON and "OO"
// this soon after its header are its own too.
constexpr int64_t kSequenceGapMs = 500;
// A hex header ("**", ZDLE, "B", fourteen digits, CR LF) and a little room: a longer run is no answer.
constexpr size_t kLongestAnswer = 24;
constexpr uint8_t kZpad = '*';

// A burst of type-ahead (a paste) goes on as long as its bytes keep coming this close together; it is
// dropped for this long at most, so that a caller who never stops sending still gets an answer.
constexpr int kBurstGapMs = 200;
constexpr int kLongestDropMs = 2000;

struct HeldSequence {
    std::string held;        // from an ESC or a "*" on, while the bytes may still be an answer
    PositionReport report;
    ProtocolTail header;
    int64_t since = 0;       // when the first of them came
    int64_t headerEnded = -1;  // when a receiver's header was last thrown away
    std::string released;    // bytes that were held and are keys after all, oldest first
};
HeldSequence keys;

void Release() {
    keys.released += keys.held;
    keys.held.clear();
}

bool BeginsAnswer(uint8_t b) { return b == PositionReport::kEsc || b == kZpad; }

void Hold(uint8_t b) {
    // An ESC in the middle begins a report of its own: what came before it is keys.
    if (b == PositionReport::kEsc && !keys.held.empty()) Release();
    if (keys.held.empty()) {
        keys.report = PositionReport{};
        keys.header = ProtocolTail{};
        keys.since = TheClock().MonotonicMs();
    }
    keys.held += char(b);
    keys.report.Take(b);
    const char c = char(b);
    FollowProtocolTail(keys.header, std::string_view(&c, 1));
    if (keys.report.complete) {
        keys.held.clear();
    } else if (ProtocolTailEnded(keys.header)) {
        keys.held.clear();
        keys.headerEnded = TheClock().MonotonicMs();
    } else if ((keys.report.stage == PositionReport::kNone && !ProtocolTailUnfinished(keys.header)) ||
               keys.held.size() > kLongestAnswer) {
        Release();
    }
}

bool GapPassed() { return TheClock().MonotonicMs() - keys.since >= kSequenceGapMs; }

// The XON and "OO" a receiver sends right behind its closing header.
bool HeaderTrailer(uint8_t b) {
    constexpr uint8_t kXon = 0x11;
    return (b == kXon || b == 'O') && keys.headerEnded >= 0 &&
           TheClock().MonotonicMs() - keys.headerEnded < kSequenceGapMs;
}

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
        if (keys.held.empty() && HeaderTrailer(b)) continue;
        if (keys.held.empty() && !BeginsAnswer(b)) return b;
        Hold(b);
    }
}

int CallerKeyWaitMs() {
    if (keys.held.empty()) return -1;
    return int(std::max<int64_t>(0, keys.since + kSequenceGapMs - TheClock().MonotonicMs()));
}

void DropCallerTypeAhead() {
    keys = HeldSequence{};
    if (CallerOnLine()) ThrowAwayCallerBytes(kBurstGapMs, kLongestDropMs, nullptr);
}
