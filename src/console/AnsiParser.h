// What is written to the sysop's screen, taken apart as the PC's ANSI console driver reads it: runs of
// glyphs, the control bytes the driver acts on, and CSI sequences ("ESC [", parameter bytes, a final
// byte) with their numeric parameters. The parser only says what came, to a handler; what each piece
// does to the screen is the grid's (LocalScreen.cpp).
//
// A run of glyphs is handed over whole, up to the next control byte or the end of the write, never a
// byte at a time: most of what is written is text. On this console only NUL, BEL, BS, HT, LF, CR and ESC
// are controls; the other codes below 32 are glyphs like any other. An ESC not followed by "[" is
// dropped and the byte after it taken as itself; so is a sequence broken off by a byte that cannot stand
// in one (below 32 or above 126) or grown longer than a sequence can be. A sequence split across two
// writes is kept until it completes.
//
// FeedSequences reads the same bytes for the sequences alone, looking only for ESC: the same sequences,
// the same pending sequence afterwards, and the glyphs and controls between them only said to be there.
// That is what the grid's record needs while nobody sees the grid (LocalScreen.cpp).
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/ByteRuns.h"
#include "base/Text.h"

// A CSI sequence's numeric parameters, as many as were separated by ";" (at least one, at most 16).
// Private markers and intermediates ("?", "=", blanks) carry nothing this console uses and are skipped.
struct CsiParams {
    static constexpr int kMost = 16;
    int value[kMost];  // -1 where a parameter was left out; a number stops growing at 9999
    int count = 0;
    // The parameter at index, or fallback when it is missing or 0.
    int Or(int index, int fallback) const { return index < count && value[index] > 0 ? value[index] : fallback; }
};

// Who is told what the bytes were, in their order: one or more glyphs to be written in a row from the
// cursor on; NUL, BEL, BS, HT, LF or CR; a sequence by its parameters and final byte. The parser calls
// it directly (a template, not a virtual call): the paging path is a call a run, and a line end two.
template <typename Handler>
concept AnsiHandler = requires(Handler handler, const char* glyphs, size_t n, uint8_t control,
                               const CsiParams& params, char final) {
    handler.Print(glyphs, n);
    handler.Control(control);
    handler.Csi(params, final);
};

// Who is told only the sequences: Other stands for one or more glyphs or controls, in their place.
template <typename Handler>
concept SequenceHandler = requires(Handler handler, const CsiParams& params, char final) {
    handler.Other();
    handler.Csi(params, final);
};

class AnsiParser {
public:
    template <AnsiHandler Handler>
    void Feed(std::string_view bytes, Handler& handler);
    template <SequenceHandler Handler>
    void FeedSequences(std::string_view bytes, Handler& handler);
    // The bytes of a sequence begun in an earlier write and not yet complete ("" between sequences).
    const std::string& Pending() const { return pending; }
    void Reset() { pending.clear(); }

    // What the byte after an unfinished sequence did to it.
    enum class Step { kTaken, kCompleted, kBrokenOff };

private:
    Step Continue(unsigned char byte, CsiParams& completed);
    // The pending sequence carried on from `at`; returns where the bytes after it start (a byte that broke
    // it off is left to be read again).
    template <SequenceHandler Handler>
    size_t ContinuePending(std::string_view bytes, size_t at, Handler& handler);
    std::string pending;
};

// The parser's pieces Feed is made of, inline where the paging path runs through them.
namespace ansi {

constexpr unsigned char kEscape = 27;

// The bytes the console acts on; every other byte is a glyph.
constexpr bool IsControl(unsigned char b) {
    return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == kEscape;
}
constexpr bool IsFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
// A sequence with more bytes than this before its final one (ESC and "[" counted) is garbage, not a
// command: it is dropped.
constexpr size_t kLongestSequence = 40;

// Where the run of glyphs starting at `from` ends: sixteen bytes at a time while none is below 0x20
// (every control byte is), then on past the low bytes that are glyphs.
inline size_t GlyphRunEnd(std::string_view bytes, size_t from) {
    size_t end = from;
    for (;;) {
        end = RangeRunEnd<0x20, 0xFF>(bytes, end);
        if (end == bytes.size() || IsControl(static_cast<unsigned char>(bytes[end]))) return end;
        ++end;
    }
}

// The final byte's position of a sequence that starts at `escape` and stands whole in `bytes`, else 0.
inline size_t WholeSequenceEnd(std::string_view bytes, size_t escape) {
    const size_t body = escape + 2;
    if (body >= bytes.size() || bytes[escape + 1] != '[') return 0;
    const size_t final = RangeRunEnd<0x20, 0x3F>(bytes, body);
    if (final == bytes.size() || final - escape > kLongestSequence) return 0;
    return IsFinalByte(static_cast<unsigned char>(bytes[final])) ? final : 0;
}

inline CsiParams ParseParams(const char* begin, const char* end) {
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

template <AnsiHandler Handler>
void AnsiParser::Feed(std::string_view bytes, Handler& handler) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (!pending.empty()) {
            CsiParams params;
            const Step step = Continue(b, params);
            if (step == Step::kCompleted) handler.Csi(params, char(b));
            if (step != Step::kBrokenOff) continue;
        }
        if (!ansi::IsControl(b)) {
            const size_t end = ansi::GlyphRunEnd(bytes, i + 1);
            handler.Print(bytes.data() + i, end - i);
            i = end - 1;
        } else if (b != ansi::kEscape) {
            handler.Control(b);
        } else if (const size_t final = ansi::WholeSequenceEnd(bytes, i)) {
            handler.Csi(ansi::ParseParams(bytes.data() + i + 2, bytes.data() + final), bytes[final]);
            i = final;
        } else {
            pending.assign(1, char(ansi::kEscape));
        }
    }
}

template <SequenceHandler Handler>
size_t AnsiParser::ContinuePending(std::string_view bytes, size_t at, Handler& handler) {
    for (; at < bytes.size() && !pending.empty(); ++at) {
        const unsigned char b = static_cast<unsigned char>(bytes[at]);
        CsiParams params;
        const Step step = Continue(b, params);
        if (step == Step::kCompleted) handler.Csi(params, char(b));
        if (step == Step::kBrokenOff) break;
    }
    return at;
}

template <SequenceHandler Handler>
void AnsiParser::FeedSequences(std::string_view bytes, Handler& handler) {
    size_t i = ContinuePending(bytes, 0, handler);
    while (i < bytes.size()) {
        const void* found = std::memchr(bytes.data() + i, ansi::kEscape, bytes.size() - i);
        const size_t escape = found ? size_t(static_cast<const char*>(found) - bytes.data()) : bytes.size();
        if (escape > i) handler.Other();
        if (escape == bytes.size()) return;
        if (const size_t final = ansi::WholeSequenceEnd(bytes, escape)) {
            handler.Csi(ansi::ParseParams(bytes.data() + escape + 2, bytes.data() + final), bytes[final]);
            i = final + 1;
        } else {
            pending.assign(1, char(ansi::kEscape));
            i = ContinuePending(bytes, escape + 1, handler);
        }
    }
}
