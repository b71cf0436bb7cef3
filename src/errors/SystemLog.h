// The system log: every explanation the door gives the sysop, and one line for each call at its end
// (the call history), sent in syslog(3)'s form as "trovander" with facility user, so that `journalctl -t
// trovander` or /var/log/syslog says why even where standard error is the caller's line and is kept
// quiet. A machine with no logger running, or one that has stopped reading, loses the message and
// nothing else: the door never waits for it.
#pragma once

#include <string>

// A failure or a stop, as the line on standard error says it (without "trovander: "): LOG_ERR.
void SystemLogFailure(const std::string& explanation);

// What the session knew of a call at its end, handed down for the history line.
struct CallHistory {
    int node = 0;
    std::string caller;    // as the drop file gave it, in CP437
    std::string outcome;   // "downloaded", "failed", "left", "carrier lost", "time up", ...
    std::string protocol;  // the last transfer's ("ZModem"); empty when none was tried
    long long bytes = 0;   // what the engine's log said went out
    long long seconds = 0;
    long long cps = 0;
};

// "call: node 1, caller "ADA CALLER", outcome downloaded, protocol ZModem, bytes 40000, seconds 2,
// cps 20000": LOG_INFO. The name goes as UTF-8, its control bytes as "?".
void SystemLogCall(const CallHistory& call);
