// Runs of bytes in one range, found sixteen at a time where the processor can compare that many at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The first position at or after `from` whose byte lies outside low..high (both included); the end when
// there is none.
size_t RangeRunEnd(std::string_view bytes, size_t from, uint8_t low, uint8_t high);

// n bytes as n two-byte cells, each byte followed by `second`.
void SpreadPairs(uint8_t* cells, const char* bytes, size_t n, uint8_t second);
