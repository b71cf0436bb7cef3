// A ZModem hex header followed byte by byte: where it starts, its digits, its line end.
#include "serial/ProtocolTail.h"

#include "base/Text.h"

namespace {

enum At : uint8_t { kOutside, kPad, kPadEscape, kDigits, kLineEnd, kNewLine, kEnded };

constexpr uint8_t kZpad = '*';
constexpr uint8_t kZdle = 0x18;
constexpr uint8_t kXon = 0x11;
constexpr int kHeaderDigits = 14;  // type, four data bytes, CRC-16

bool IsHexDigit(uint8_t c) { return IsDigit(char(c)) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One byte on; a byte that breaks the pattern is looked at again as the start of another.
At Next(At at, uint8_t c, uint8_t& digits) {
    switch (at) {
    case kPad:
        if (c == kZpad) return kPad;
        if (c == kZdle) return kPadEscape;
        break;
    case kPadEscape:
        digits = 0;
        if (c == 'B') return kDigits;
        break;
    case kDigits:
        if (!IsHexDigit(c)) break;
        return ++digits == kHeaderDigits ? kLineEnd : kDigits;
    case kLineEnd:
        if ((c & 0x7F) == '\r') return kNewLine;
        break;
    case kNewLine:
        if ((c & 0x7F) == '\n') return kEnded;
        break;
    case kEnded:
        if (c == kXon || c == 'O') return kEnded;
        break;
    case kOutside:
        break;
    }
    return c == kZpad ? kPad : kOutside;
}

}  // namespace

void FollowProtocolTail(ProtocolTail& tail, std::string_view bytes) {
    At at = At(tail.at);
    for (char c : bytes) at = Next(at, uint8_t(c), tail.digits);
    tail.at = at;
}

bool ProtocolTailUnfinished(const ProtocolTail& tail) { return tail.at != kOutside && tail.at != kEnded; }

bool ProtocolTailEnded(const ProtocolTail& tail) { return tail.at == kEnded; }
