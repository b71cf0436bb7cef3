// Runs of bytes in one range, found sixteen at a time where the processor can compare that many at once,
// and bytes spread into cells.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first position at or after `from` whose byte lies outside kLow..kHigh (both included); the end
// when there is none. The range is fixed at compile time, so that its comparison costs nothing to set up
// (most runs are short: a line, a sequence's parameters).
template <uint8_t kLow, uint8_t kHigh>
size_t RangeRunEnd(std::string_view bytes, size_t from) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    size_t at = from;
    // Many runs are empty (a control byte follows another): they cost no more than a look at one byte.
    if (at >= size || data[at] < kLow || data[at] > kHigh) return at;
#if defined(__SSE2__)
    // A byte is in the range when clamping it to the range leaves it as it is.
    const auto outsideOf = [](const uint8_t* sixteen) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
        __m128i clamped = _mm_max_epu8(v, _mm_set1_epi8(char(kLow)));
        if constexpr (kHigh != 0xFF) clamped = _mm_min_epu8(clamped, _mm_set1_epi8(char(kHigh)));
        return ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(clamped, v))) & 0xFFFFu;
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
    while (at < size && data[at] >= kLow && data[at] <= kHigh) ++at;
    return at;
}

// The first CR or LF at or after `from` in n bytes; n when there is none.
size_t LineEndAt(const char* bytes, size_t from, size_t n);

// n bytes as n two-byte cells, each byte followed by `second`.
void SpreadPairs(uint8_t* cells, const char* bytes, size_t n, uint8_t second);
