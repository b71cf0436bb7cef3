// Runs of bytes in one range (and a few codes beside it), found sixteen at a time where the processor
// can compare that many at once, and bytes spread into cells.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
namespace ByteRunsParts {
// Each byte of v that equals one of the codes kMarked marks (bit n for code n) as 0xFF, the others 0.
template <uint32_t kMarked, int... kCodes>
__m128i MarkedCodesOf(__m128i v, std::integer_sequence<int, kCodes...>) {
    __m128i marked = _mm_setzero_si128();
    ((marked = ((kMarked >> kCodes) & 1u) != 0 ? _mm_or_si128(marked, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(kCodes))))
                                               : marked),
     ...);
    return marked;
}
template <uint32_t kMarked>
__m128i MarkedCodes(__m128i v) {
    return MarkedCodesOf<kMarked>(v, std::make_integer_sequence<int, 32>{});
}
}  // namespace ByteRunsParts
#endif

// The first position at or after `from` whose byte lies outside kLow..kHigh (both included) and is not
// one of the codes below 32 that kAlsoBelow32 marks (bit n for code n); the end when there is none. The
// range and the codes are fixed at compile time, so that their comparison costs nothing to set up (most
// runs are short: a line, a sequence's parameters).
template <uint8_t kLow, uint8_t kHigh, uint32_t kAlsoBelow32 = 0>
size_t RangeRunEnd(std::string_view bytes, size_t from) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    const auto inside = [](uint8_t b) { return (b >= kLow && b <= kHigh) || (b < 32 && ((kAlsoBelow32 >> b) & 1u)); };
    size_t at = from;
    // Many runs are empty (a control byte follows another): they cost no more than a look at one byte.
    if (at >= size || !inside(data[at])) return at;
#if defined(__SSE2__)
    // A byte is in the range when clamping it to the range leaves it as it is; a marked code when it
    // equals one, which is looked at only where a byte outside the range was found.
    const auto outsideOf = [](const uint8_t* sixteen) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
        __m128i clamped = _mm_max_epu8(v, _mm_set1_epi8(char(kLow)));
        if constexpr (kHigh != 0xFF) clamped = _mm_min_epu8(clamped, _mm_set1_epi8(char(kHigh)));
        unsigned outside = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(clamped, v))) & 0xFFFFu;
        if constexpr (kAlsoBelow32 != 0)
            if (outside != 0) outside &= ~unsigned(_mm_movemask_epi8(ByteRunsParts::MarkedCodes<kAlsoBelow32>(v)));
        return outside;
    };
    for (; at + 16 <= size; at += 16)
        if (const unsigned outside = outsideOf(data + at); outside != 0) return at + size_t(std::countr_zero(outside));
    if (at < size && size >= 16) {
        // The last few bytes in one look too, the look reaching back over bytes already passed.
        const size_t last = size - 16;
        const unsigned outside = outsideOf(data + last) & ~((1u << (at - last)) - 1);
        return outside != 0 ? last + size_t(std::countr_zero(outside)) : size;
    }
#endif
    while (at < size && inside(data[at])) ++at;
    return at;
}

// The first CR or LF at or after `from` in n bytes; n when there is none.
size_t LineEndAt(const char* bytes, size_t from, size_t n);

// n bytes as n two-byte cells, each byte followed by `second`.
void SpreadPairs(uint8_t* cells, const char* bytes, size_t n, uint8_t second);
