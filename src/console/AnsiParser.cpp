// The byte parser of the sysop's screen, its out-of-line part: a sequence split across writes gathered a
// byte at a time.
#include "console/AnsiParser.h"

namespace {

constexpr bool IsParameterByte(unsigned char b) { return b >= 0x20 && b <= 0x3F; }

}  // namespace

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
