// The receiver's last words after a ZModem transfer, followed through the caller's bytes: its hex
// headers ("**", ZDLE, "B", fourteen hex digits, CR and LF with the top bit set, an XON) and the "OO"
// that may follow. A header whose line end has not come yet is unfinished: the CR that ends it would
// read as the caller's Enter at the next prompt, so whoever reads the caller's bytes after a transfer
// waits for it and throws it away with the rest.
#pragma once

#include <cstdint>
#include <string_view>

struct ProtocolTail {
    uint8_t at = 0;      // where in a header the bytes stand (0: outside one)
    uint8_t digits = 0;  // hex digits of the header seen so far
};

void FollowProtocolTail(ProtocolTail& tail, std::string_view bytes);
// A header has begun and its line end is still to come.
bool ProtocolTailUnfinished(const ProtocolTail& tail);
// A header has come to its line end (its XON and "OO" may still follow).
bool ProtocolTailEnded(const ProtocolTail& tail);
