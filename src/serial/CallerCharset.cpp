// The caller's character set on the line: CP437 bytes as UTF-8 on the way out, a multibyte key taken
// whole on the way in.
#include "serial/CallerCharset.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "console/Cp437.h"
#include "serial/SerialPort.h"
#include "session/DoorSession.h"

namespace {

constexpr uint8_t kEsc = 27;

// The line controls the door sends itself (NUL ends each line of a shown file, FF clears a screen
// without ANSI, TAB moves to a tab stop as on a CP437 terminal). Every other low code is a glyph.
constexpr bool IsLineControl(uint8_t b) {
    return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13;
}

// Where the encoder stands: in text, right after ESC, inside a control sequence (ESC [ ...), or after
// ESC and intermediate bytes (ESC ( B).
enum State { kText = 0, kAfterEsc, kInCsi, kInEscIntermediate };

// Each byte's UTF-8 form, made once.
struct GlyphBytes {
    std::array<std::string, 256> of;
    GlyphBytes() {
        for (int b = 0; b < 256; ++b)
            of[b] = IsLineControl(uint8_t(b)) || b == kEsc ? std::string(1, char(b)) : Utf8(Cp437ToUnicode(uint8_t(b)));
    }
};

const GlyphBytes& Glyphs() {
    static const GlyphBytes glyphs;
    return glyphs;
}

// The encoder of what the line sends, and the continuation bytes still to drop of the caller's last
// multibyte key.
Utf8Encoder lineEncoder;
int continuationLeft = 0;

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

int ContinuationCount(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

}  // namespace

void Utf8Encoder::Encode(std::string_view composed, std::string& out) {
    const GlyphBytes& glyphs = Glyphs();
    out.reserve(out.size() + composed.size() + composed.size() / 2);
    for (size_t i = 0; i < composed.size();) {
        if (state == kText) {
            // Plain text goes over as it is, a run at a time.
            size_t end = i;
            // Eight bytes at a time while none of them is a control, DEL or above 0x7F.
            constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
            while (end + 8 <= composed.size()) {
                uint64_t x;
                std::memcpy(&x, composed.data() + end, 8);
                const uint64_t below = (x - kOnes * 0x20) & ~x & kHigh;  // some byte under 0x20
                const uint64_t del = x ^ (kOnes * 0x7F);
                const uint64_t isDel = (del - kOnes) & ~del & kHigh;     // some byte 0x7F
                if ((x & kHigh) | below | isDel) break;
                end += 8;
            }
            while (end < composed.size() && uint8_t(composed[end]) >= 0x20 && uint8_t(composed[end]) < 0x7F) ++end;
            if (end > i) {
                out.append(composed.data() + i, end - i);
                i = end;
                continue;
            }
        }
        const char c = composed[i++];
        auto b = uint8_t(c);
        // A sequence ends at its final byte; a byte that cannot be part of it ends it too, and is then
        // taken as text.
        if (state == kAfterEsc) {
            if (b >= 0x20 && b <= 0x7E) {
                state = b == '[' ? kInCsi : b <= 0x2F ? kInEscIntermediate : kText;
                out += c;
                continue;
            }
        } else if (state == kInCsi) {
            if (b >= 0x20 && b <= 0x7E) {
                if (b >= 0x40) state = kText;
                out += c;
                continue;
            }
        } else if (state == kInEscIntermediate) {
            if (b >= 0x20 && b <= 0x7E) {
                if (b >= 0x30) state = kText;
                out += c;
                continue;
            }
        }
        state = b == kEsc ? kAfterEsc : kText;
        if (b >= 0x20 && b < 0x7F)
            out += c;
        else
            out += glyphs.of[b];
    }
}

void AppendCallerBytes(std::string_view composed, std::string& out) {
    if (session.callerCharset != kCharsetUtf8)
        out.append(composed);
    else
        lineEncoder.Encode(composed, out);
}

uint8_t ReadCallerByte() {
    if (session.callerCharset != kCharsetUtf8) {
        continuationLeft = 0;
        return SerialPort::ReadByte();
    }
    for (;;) {
        if (!SerialPort::BufferedInput()) return 0;
        uint8_t b = SerialPort::ReadByte();
        if (continuationLeft > 0 && IsContinuation(b)) {
            --continuationLeft;
            continue;
        }
        // A key cut short (its continuation bytes never came) ends at the next byte that is not one: that
        // byte is a key of its own. The continuation bytes are skipped by the next calls, so the whole
        // key costs one turn of the input loop.
        continuationLeft = ContinuationCount(b);
        return b;
    }
}
