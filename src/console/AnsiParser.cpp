// The byte parser of the sysop's screen, its out-of-line part: a sequence's parameters read, and one
// split across writes gathered a byte at a time.
#include "console/AnsiParser.h"

#include <algorithm>

#include "base/Text.h"


namespace {

constexpr bool IsParameterByte(unsigned char b) { return b >= 0x20 && b <= 0x3F; }

}  // namespace

namespace ansi {

CsiParams ParseParams(const char* begin, const char* end) {
    CsiParams p;
    int current = -1;
    for (const char* c = begin; c < end; ++c) {
        if (IsDigit(*c)) {
            current = std::min((current < 0 ? 0 : current) * 10 + (*c - '0'), 9999);
        } else if (*c == ';') {
            if (p.count < CsiParams::kMost) p.value[p.count++] = current;
            current = -1;
        }
    }
    if (p.count < CsiParams::kMost) p.value[p.count++] = current;
    return p;
}

}  // namespace ansi

AnsiParser::Step AnsiParser::Continue(unsigned char byte, CsiParams& completed) {
    if (pending.size() == 1) {
        if (byte == '[') {
            pending += char(byte);
            return Step::kTaken;
        }
    } else if (ansi::IsFinalByte(byte)) {
        completed = ansi::ParseParams(pending.data() + 2, pending.data() + pending.size());
        pending.clear();
        return Step::kCompleted;
    } else if (IsParameterByte(byte) && pending.size() < ansi::kLongestSequence) {
        pending += char(byte);
        return Step::kTaken;
    }
    pending.clear();
    return Step::kBrokenOff;
}
