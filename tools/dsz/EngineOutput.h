// Reads the engine's progress text as it passes through to the sysop: how many bytes went out and how
// many retries it took. The engine keeps no log of its own, so this is the only account of what it sent.
#pragma once

#include <string>
#include <string_view>

struct EngineProgress {
    long bytesSent = 0;
    unsigned retries = 0;
    std::string pending;  // the unfinished piece of a progress line
};

// One piece of progress text, ended by CR or LF.
void ScanEngineSegment(EngineProgress& progress, std::string_view segment);
// Feed the text as it arrives; the engine rewrites its progress line with CR, so CR and LF end a piece.
// A count is taken as soon as its digits have come, before its piece ends.
void ScanEngineOutput(EngineProgress& progress, std::string_view chunk);
// The engine's last words may lack a line end.
void FinishEngineOutput(EngineProgress& progress);
