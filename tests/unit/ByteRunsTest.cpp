// Runs of bytes in a range and bytes spread into cells, at every length and position around the
// sixteen-byte steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ByteRuns.h"

namespace {

TEST(ByteRuns, RunEndsAtTheFirstByteOutsideTheRangeFromWhereItStarts) {
    struct Range {
        uint8_t low, high, outside;
    } ranges[] = {{0x20, 0x7E, 0x7F}, {0x20, 0x7E, 0x1F}, {0x20, 0xFF, 0x00}, {0x20, 0x3F, 0x40}};
    for (const Range& r : ranges) {
        for (size_t length = 0; length <= 48; ++length) {
            for (size_t bad = 0; bad <= length; ++bad) {  // bad == length: none outside
                std::string bytes(length, char(r.low));
                for (size_t i = 0; i < length; ++i) bytes[i] = char(r.low + (i % (r.high - r.low + 1)));
                if (bad < length) bytes[bad] = char(r.outside);
                for (size_t from = 0; from <= length; ++from) {
                    const size_t expected = bad >= from ? bad : length;
                    ASSERT_EQ(RangeRunEnd(bytes, from, r.low, r.high), expected)
                        << "range " << int(r.low) << ".." << int(r.high) << " length " << length << " outside at "
                        << bad << " from " << from;
                }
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
