// Runs the transfer engine behind the line relay (LineRelay.h) to the caller's line, dsz's own standard
// input and output, and reports how it ended and what it sent.
#pragma once

#include <string>
#include <vector>

#include "dsz/DszArgs.h"

struct EngineResult {
    bool started = false;
    std::string whyNotStarted;  // for the sysop when the engine could not be run
    bool succeeded = false;     // exit status 0
    bool hungUp = false;        // exit 129 or killed by SIGHUP: the line went down under it
    bool stalled = false;       // stopped after sending nothing new for the no-progress bound
    int stallSeconds = 0;       // that bound
    long bytesSent = 0;
    unsigned retries = 0;
    long long elapsedMs = 0;
};

// protocol: the engine's name and options (DszArgs.h); file: the file to send. The line signals (LineSignals::Install)
// that come while it runs are passed on to it. The engine's progress text goes on to dsz's standard
// error. An engine that sends no new byte for 60 seconds (DSZ_STALL_SECONDS in the environment, for a
// shorter bound) is stopped, and the transfer has failed.
EngineResult RunEngine(const DszProtocol& protocol, const std::string& file);

// True when the caller's line (standard input) shows that the carrier is gone: hang-up on a pty,
// socket or pipe, DCD down on a device with modem lines.
bool LineHungUp();

// The speed of the caller's line in bits per second; 38400 when it is not a tty.
unsigned LineBps();
