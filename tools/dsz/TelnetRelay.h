// The engine's line when dsz's own line is a telnet connection: the engine speaks plain bytes on one end
// of a socketpair, and a relay thread carries them to the connection with every 255 doubled, and the
// caller's bytes back with the telnet commands taken out and answered, so that every protocol works
// through a telnet client in binary mode.
#pragma once

#include <atomic>
#include <thread>

struct TelnetRelay {
    int engineEnd = -1;  // given to the engine as its standard input and output
    int relayEnd = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    std::atomic<bool> lineLost{false};  // the connection ended or failed under the transfer
    std::thread thread;
};

// True when the door said its line is a telnet connection (DSZ_TELNET=1 in the environment).
bool LineIsTelnet();
// Makes the socketpair; false when it cannot.
bool OpenTelnetRelay(TelnetRelay& relay);
// Once the engine has its end: the parent's copy is closed and the relay runs between the other end and
// dsz's standard input and output.
void StartTelnetRelay(TelnetRelay& relay);
// After the engine has ended: what it sent last goes on to the caller, then the relay stops; returns
// whether the line was lost. Safe on a relay never opened.
bool FinishTelnetRelay(TelnetRelay& relay);
