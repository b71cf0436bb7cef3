// Runs of bytes in one range and bytes spread into cells: SSE2 where there is SSE2, a byte loop elsewhere.
#include "console/ByteRuns.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

size_t RangeRunEnd(std::string_view bytes, size_t from, uint8_t low, uint8_t high) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    size_t at = from;
    // Many runs are empty (a control byte follows another): they cost no more than a look at one byte.
    if (at >= size || data[at] < low || data[at] > high) return at;
#if defined(__SSE2__)
    const __m128i lowest = _mm_set1_epi8(char(low)), highest = _mm_set1_epi8(char(high));
    for (; at + 16 <= size; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        // A byte is in the range when clamping it to the range leaves it as it is.
        const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(v, lowest), highest), v);
        const unsigned outside = ~unsigned(_mm_movemask_epi8(inside)) & 0xFFFFu;
        if (outside != 0) return at + size_t(std::countr_zero(outside));
    }
    if (at < size && size >= 16) {
        // The last few bytes in one look too, the look reaching back over bytes already passed.
        const size_t last = size - 16;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + last));
        const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(v, lowest), highest), v);
        const unsigned passed = (1u << (at - last)) - 1;
        const unsigned outside = ~unsigned(_mm_movemask_epi8(inside)) & 0xFFFFu & ~passed;
        return outside != 0 ? last + size_t(std::countr_zero(outside)) : size;
    }
#endif
    while (at < size && data[at] >= low && data[at] <= high) ++at;
    return at;
}

void SpreadPairs(uint8_t* cells, const char* bytes, size_t n, uint8_t second) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i seconds = _mm_set1_epi8(char(second));
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * k), _mm_unpacklo_epi8(v, seconds));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * k + 16), _mm_unpackhi_epi8(v, seconds));
    }
#endif
    for (; k < n; ++k) {
        cells[2 * k] = uint8_t(bytes[k]);
        cells[2 * k + 1] = second;
    }
}
