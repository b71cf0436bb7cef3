// The engine's line. The engine never holds the caller's line: it speaks plain bytes on one end of a
// socketpair, and a relay thread carries them to dsz's standard output and the caller's bytes back from
// its standard input, framed as the line needs (as they are on a tty, a pty or a pipe; on a telnet
// connection every 255 doubled one way and undoubled the other, the telnet commands answered). lrzsz
// flushes its terminal as it ends, which on a pty throws away what the caller has not read yet (ZModem's
// closing "OO"); on a socketpair that flush does nothing, and the relay hands on every byte the engine
// wrote before it ended.
#pragma once

#include <termios.h>

#include <atomic>
#include <thread>

enum class LineFraming { plain, telnet };

struct LineRelay {
    LineFraming framing = LineFraming::plain;
    int engineEnd = -1;  // given to the engine as its standard input and output
    int relayEnd = -1;
    int wake[2] = {-1, -1};
    // The line as the relay uses it: descriptors of its own where the line allows (non-blocking, so that
    // the door's descriptors keep their flags), or the line's own with its flags set for the run.
    int lineIn = -1, lineOut = -1;
    bool inIsSocket = false, outIsSocket = false;
    bool ownIn = false, ownOut = false;
    int outFlags = -1;  // stdout's flags before the run, when they had to be changed
    // A tty line's settings before the run, given back after it.
    bool ttySaved = false;
    termios savedTty{};
    std::atomic<bool> stop{false};
    std::atomic<bool> lineLost{false};  // the line ended or failed under the transfer
    std::thread thread;
};

// The line's framing from the door's word: DSZ_TELNET=1 in the environment says it is a telnet connection.
LineFraming LineFramingFromEnvironment();
// Makes the socketpair and takes the line for the transfer: a tty is put in raw 8-bit mode, its hardware
// flow control as the door set it; in-band XON/XOFF stays only when inBandFlow (ZModem escapes those
// bytes, XModem and YModem do not). False, with errno, when it cannot.
bool OpenLineRelay(LineRelay& relay, LineFraming framing, bool inBandFlow);
// Once the engine has its end: the parent's copy is closed and the relay runs.
void StartLineRelay(LineRelay& relay);
// After the engine has ended: what it wrote goes on to the caller to the last byte, the line's output is
// drained, its settings come back; returns whether the line was lost. Safe on a relay never opened.
bool FinishLineRelay(LineRelay& relay);
