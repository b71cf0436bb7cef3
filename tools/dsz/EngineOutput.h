// Reads the engine's progress text as it passes through to the sysop: how many bytes went out and how
// many retries it took. The engine keeps no log of its own, so this is the only account of what it sent.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

struct EngineProgress {
    long bytesSent = 0;
    unsigned retries = 0;
    std::string pending;  // the unfinished piece of a progress line
};

// The engine speaks English here: it runs with LC_ALL=C so that these marks do not move.
inline void ScanEngineSegment(EngineProgress& progress, std::string_view segment) {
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
    if (numberAfter("sectors/kbytes sent:", value))
        progress.bytesSent = std::max(progress.bytesSent, value * 128);
    for (size_t at = segment.find("Retry "); at != std::string_view::npos; at = segment.find("Retry ", at + 1))
        ++progress.retries;
}

// Feed the text as it arrives; the engine rewrites its progress line with CR, so CR and LF end a piece.
inline void ScanEngineOutput(EngineProgress& progress, std::string_view chunk) {
    for (char c : chunk) {
        if (c == '\r' || c == '\n') {
            ScanEngineSegment(progress, progress.pending);
            progress.pending.clear();
        } else if (progress.pending.size() < 512) {
            progress.pending += c;
        }
    }
}

// The engine's last words may lack a line end.
inline void FinishEngineOutput(EngineProgress& progress) {
    ScanEngineSegment(progress, progress.pending);
    progress.pending.clear();
}
