// The call's facts, gathered as the session goes (that it began, its last transfer, why it ended) and
// handed to the system log as one history line, once, at the program's one exit.
#pragma once

#include <string>

#include "base/WaysOut.h"

// The session has begun: its caller is known and the door is about to open the line. A door that
// stops before (a usage, a drop file it cannot use, a local session refused) logs no call.
void NoteCallBegun();

// A transfer attempt as the engine's log told it; the last one stands for the call.
struct TransferFacts {
    std::string protocol;  // "ZModem"
    bool succeeded = false;
    long long bytes = 0;
    long long seconds = 0;
    long long cps = 0;
};
void NoteTransfer(const TransferFacts& transfer);

// Why the session ends; the first reason noted stands (a carrier lost during the farewell of a
// session whose time ran out ended it for its time).
void NoteCallEnd(SessionEnd why);

// The history line, when a session began: its outcome is "error" after a run-time failure (exit code
// not 0), else "downloaded" after a transfer that succeeded, else why it ended ("carrier lost", also
// when main caught the loss; "time up", "inactive", "thrown out"), else "failed" after a transfer that
// did not succeed, else "left".
void LogCallHistory(int exitCode, bool carrierLost);
