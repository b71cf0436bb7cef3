// The engine's progress marks: bytes sent and retries, read from its English progress text.
#include "dsz/EngineOutput.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kLongestPiece = 512;

}  // namespace

// The engine speaks English here: it runs with LC_ALL=C so that these marks do not move.
void ScanEngineSegment(EngineProgress& progress, std::string_view segment) {
    auto numberAfter = [&](std::string_view mark, long& value) {
        size_t at = segment.find(mark);
        if (at == std::string_view::npos) return false;
        std::string digits(segment.substr(at + mark.size(), 24));
        char* end = nullptr;
        value = std::strtol(digits.c_str(), &end, 10);
        return end != digits.c_str();
    };
    long value = 0;
    if (numberAfter("Bytes Sent:", value)) progress.bytesSent = std::max(progress.bytesSent, value);
    // XModem and YModem count in 128-byte sectors until their last report.
    if (numberAfter("sectors/kbytes sent:", value)) progress.bytesSent = std::max(progress.bytesSent, value * 128);
    for (size_t at = segment.find("Retry "); at != std::string_view::npos; at = segment.find("Retry ", at + 1))
        ++progress.retries;
}

void ScanEngineOutput(EngineProgress& progress, std::string_view chunk) {
    for (char c : chunk) {
        if (c == '\r' || c == '\n') {
            ScanEngineSegment(progress, progress.pending);
            progress.pending.clear();
        } else if (progress.pending.size() < kLongestPiece) {
            progress.pending += c;
        }
    }
}

void FinishEngineOutput(EngineProgress& progress) {
    ScanEngineSegment(progress, progress.pending);
    progress.pending.clear();
}
