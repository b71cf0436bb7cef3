// Runs of bytes in a range and bytes spread into cells, at every length and position around the
// sixteen-byte steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ByteRuns.h"

namespace {

// Every length up to three steps, one byte outside the range at each place (or none), every start.
template <uint8_t kLow, uint8_t kHigh, uint32_t kAlsoBelow32 = 0>
void ExpectRunsEndRight(uint8_t outside, uint8_t marked = kLow) {
    for (size_t length = 0; length <= 48; ++length) {
        for (size_t bad = 0; bad <= length; ++bad) {  // bad == length: none outside
            std::string bytes(length, char(kLow));
            for (size_t i = 0; i < length; ++i) bytes[i] = char(kAlsoBelow32 != 0 && i % 3 == 1 ? marked : kLow + (i % (kHigh - kLow + 1)));
            if (bad < length) bytes[bad] = char(outside);
            for (size_t from = 0; from <= length; ++from) {
                const size_t expected = bad >= from ? bad : length;
                ASSERT_EQ((RangeRunEnd<kLow, kHigh, kAlsoBelow32>(bytes, from)), expected)
                    << "range " << int(kLow) << ".." << int(kHigh) << " length " << length << " outside at " << bad
                    << " from " << from;
            }
        }
    }
}

TEST(ByteRuns, RunEndsAtTheFirstByteOutsideTheRangeFromWhereItStarts) {
    ExpectRunsEndRight<0x20, 0x7E>(0x7F);
    ExpectRunsEndRight<0x20, 0x7E>(0x1F);
    ExpectRunsEndRight<0x20, 0x7E>(0xC3);
    ExpectRunsEndRight<0x20, 0xFF>(0x00);
    ExpectRunsEndRight<0x20, 0x3F>(0x40);
    // Codes marked below 32 (NUL, CR, ESC here) are inside the run among the range's bytes; the others
    // below 32 are not.
    constexpr uint32_t kMarked = 1u | 1u << 13 | 1u << 27;
    for (const uint8_t marked : {0x00, 0x0D, 0x1B}) {
        ExpectRunsEndRight<0x20, 0x7E, kMarked>(0x0C, marked);
        ExpectRunsEndRight<0x20, 0x7E, kMarked>(0x80, marked);
        ExpectRunsEndRight<0x20, 0x7E, kMarked>(0x1A, marked);
    }
}

TEST(ByteRuns, LineEndIsTheFirstCrOrLfFromWhereTheLookStarts) {
    for (const char end : {'\r', '\n'}) {
        for (size_t length = 0; length <= 48; ++length) {
            for (size_t at = 0; at <= length; ++at) {  // at == length: no line end
                std::string bytes(length, 'x');
                for (size_t i = 0; i < length; ++i) bytes[i] = char(i % 2 ? 0x0B : 0xCD);  // near misses
                if (at < length) bytes[at] = end;
                for (size_t from = 0; from <= length; ++from)
                    ASSERT_EQ(LineEndAt(bytes.data(), from, length), at >= from ? at : length)
                        << int(end) << " length " << length << " at " << at << " from " << from;
            }
        }
    }
}

TEST(ByteRuns, EveryByteIsFollowedByTheSecondAndNothingBeyondIsTouched) {
    for (size_t n = 0; n <= 40; ++n) {
        std::string bytes;
        for (size_t i = 0; i < n; ++i) bytes += char(0x80 + i);
        std::vector<uint8_t> cells(2 * n + 2, 0xEE);
        SpreadPairs(cells.data(), bytes.data(), n, 0x4E);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(cells[2 * i], uint8_t(0x80 + i)) << n;
            ASSERT_EQ(cells[2 * i + 1], 0x4E) << n;
        }
        EXPECT_EQ(cells[2 * n], 0xEE) << n;
        EXPECT_EQ(cells[2 * n + 1], 0xEE) << n;
    }
}

}  // namespace
