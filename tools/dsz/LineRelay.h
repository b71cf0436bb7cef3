// The engine's line. The engine never holds the caller's terminal: it reads the caller's bytes from one
// end of a socketpair, which a relay thread fills from dsz's standard input, and the line's modes are
// dsz's. lrzsz flushes its terminal (its standard input) as it ends, which on a pty throws away what the
// caller has not read yet (ZModem's closing "OO"); on a socketpair that flush does nothing. What the
// engine sends goes to the line by the shortest way the framing allows: on a plain tty, pty or pipe
// straight to a description of the line of its own (no hop, no copy: a stop-and-wait protocol pays for
// every hop on every block, and nothing the engine does to its standard input touches it); on a socket
// or a telnet connection through the socketpair and the relay, framed as the line needs (every 255
// doubled one way and undoubled the other, the telnet commands answered), every byte handed on before
// dsz ends.
#pragma once

#include <termios.h>

#include <atomic>
#include <thread>

enum class LineFraming { plain, telnet };

struct LineRelay {
    LineFraming framing = LineFraming::plain;
    int engineEnd = -1;  // given to the engine as its standard input (and output when engineOut is -1)
    int engineOut = -1;  // the engine's standard output straight to the line, or -1: through the relay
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
