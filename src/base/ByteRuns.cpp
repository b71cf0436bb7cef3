// Line ends found and bytes spread into cells: SSE2 where there is SSE2, a byte loop elsewhere.
#include "base/ByteRuns.h"

size_t LineEndAt(const char* bytes, size_t from, size_t n) {
    size_t at = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; at + 16 <= n; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const unsigned ends = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        if (ends != 0) return at + size_t(std::countr_zero(ends));
    }
#endif
    while (at < n && bytes[at] != '\r' && bytes[at] != '\n') ++at;
    return at;
}

void SpreadPairs(uint8_t* cells, const char* bytes, size_t n, uint8_t second) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i seconds = _mm_set1_epi8(char(second));
    const auto spread = [&](size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * at), _mm_unpacklo_epi8(v, seconds));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * at + 16), _mm_unpackhi_epi8(v, seconds));
    };
    for (; k + 16 <= n; k += 16) spread(k);
    // The last few in one step too, reaching back over cells already written with the same values.
    if (k < n && n >= 16) {
        spread(n - 16);
        return;
    }
#endif
    for (; k < n; ++k) {
        cells[2 * k] = uint8_t(bytes[k]);
        cells[2 * k + 1] = second;
    }
}
