// The engine's progress marks: bytes sent and retries, read from its English progress text.
#include "dsz/EngineOutput.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kLongestPiece = 512;

// A count after the mark, once its digits are all there: something follows them, or the piece has ended.
bool CountAfter(std::string_view segment, std::string_view mark, bool ended, long& value) {
    size_t at = segment.find(mark);
    if (at == std::string_view::npos) return false;
    std::string digits(segment.substr(at + mark.size(), 24));
    char* end = nullptr;
    value = std::strtol(digits.c_str(), &end, 10);
    return end != digits.c_str() && (ended || *end != '\0');
}

// The engine speaks English here: it runs with LC_ALL=C so that these marks do not move.
void ScanSent(EngineProgress& progress, std::string_view segment, bool ended) {
    long value = 0;
    if (CountAfter(segment, "Bytes Sent:", ended, value)) progress.bytesSent = std::max(progress.bytesSent, value);
    // XModem and YModem count in 128-byte sectors until their last report.
    if (CountAfter(segment, "sectors/kbytes sent:", ended, value))
        progress.bytesSent = std::max(progress.bytesSent, value * 128);
}

}  // namespace

void ScanEngineSegment(EngineProgress& progress, std::string_view segment) {
    ScanSent(progress, segment, true);
    for (size_t at = segment.find("Retry "); at != std::string_view::npos; at = segment.find("Retry ", at + 1))
        ++progress.retries;
}

// The engine writes a CR before each report, not after it: the report it wrote last is ended only by
// its next words, which for a dead receiver are a retry message a minute later. Its count is taken as it
// comes, so that it is progress when it was made; what the engine writes later is progress only when it
// says more was sent.
void ScanEngineOutput(EngineProgress& progress, std::string_view chunk) {
    for (char c : chunk) {
        if (c == '\r' || c == '\n') {
            ScanEngineSegment(progress, progress.pending);
            progress.pending.clear();
        } else if (progress.pending.size() < kLongestPiece) {
            progress.pending += c;
        }
    }
    ScanSent(progress, progress.pending, false);
}

void FinishEngineOutput(EngineProgress& progress) {
    ScanEngineSegment(progress, progress.pending);
    progress.pending.clear();
}
