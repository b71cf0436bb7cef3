// The caller's character set on the line: the setting itself, CP437 bytes as UTF-8 on the way out, a
// multibyte key taken whole on the way in.
#include "serial/CallerCharset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/ByteRuns.h"
#include "base/Cp437.h"
#include "serial/SerialPort.h"

namespace {

constexpr uint8_t kEsc = 27;

// The line controls the door sends itself (NUL ends each line of a shown file, FF clears a screen
// without ANSI, TAB moves to a tab stop as on a CP437 terminal). Every other low code is a glyph.
// ESC goes over as it is too, with the sequence after it: the codes below 32 that stay bytes, bit n for
// code n.
constexpr uint32_t kPassedControls =
    1u << 0 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 12 | 1u << 13 | 1u << kEsc;

// Each glyph's UTF-8 form (at most three bytes for a code page's characters), made once.
struct GlyphBytes {
    struct Form {
        char bytes[4];
        uint8_t size;
    };
    std::array<Form, 256> of{};
    GlyphBytes() {
        for (int b = 0; b < 256; ++b) {
            const std::string form = Utf8(Cp437ToUnicode(uint8_t(b)));
            of[b].size = uint8_t(std::min(form.size(), sizeof of[b].bytes));
            std::memcpy(of[b].bytes, form.data(), of[b].size);
        }
    }
};

const GlyphBytes& Glyphs() {
    static const GlyphBytes glyphs;
    return glyphs;
}

// What the line is in now (SetCallerCharset).
CallerCharset inUse = kCharsetCp437;

// The continuation bytes still to drop of the caller's last multibyte key.
int continuationLeft = 0;

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

int ContinuationCount(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

}  // namespace

void SetCallerCharset(CallerCharset charset) { inUse = charset; }
CallerCharset CallerCharsetInUse() { return inUse; }

void EncodeUtf8(std::string_view composed, std::string& out) {
    const GlyphBytes& glyphs = Glyphs();
    for (size_t i = 0; i < composed.size();) {
        // What goes over as it is, a run at a time: printable ASCII (plain text, and every byte of an
        // escape sequence after its ESC), the line controls and ESC. A page of ASCII text is one run a
        // line, copied once.
        const size_t end = RangeRunEnd<0x20, 0x7E, kPassedControls>(composed, i);
        out.append(composed.data() + i, end - i);
        if (end == composed.size()) return;
        const auto b = uint8_t(composed[end]);
        out.append(glyphs.of[b].bytes, glyphs.of[b].size);
        i = end + 1;
    }
}

void AppendCallerBytes(std::string_view composed, std::string& out) {
    if (inUse != kCharsetUtf8)
        out.append(composed);
    else
        EncodeUtf8(composed, out);
}

uint8_t ReadCallerByte() {
    if (inUse != kCharsetUtf8) {
        continuationLeft = 0;
        return SerialPort::ReadByte();
    }
    for (;;) {
        if (!SerialPort::BufferedInput()) return 0;
        uint8_t b = SerialPort::TakeHeldByte();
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
