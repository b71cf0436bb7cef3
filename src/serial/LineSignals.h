// The line's hang-up signals: a BBS sends SIGHUP (then SIGTERM) when its caller hangs up. Caught once
// for the whole process, remembered, and passed on to the one child that owns the line meanwhile (the
// program the door runs, dsz's engine). The door and dsz share this one set of handlers.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace LineSignals {

// Whether a system call the signal interrupts comes back with EINTR (the door: a poll() waiting on the
// line wakes at once) or is restarted (dsz, which only relays and waits).
enum class Interrupted { wakeCalls, restartCalls };

// Catches SIGHUP and SIGTERM (caught, not ignored, so that a program started later gets the default
// back at exec) and ignores SIGPIPE: a caller gone is seen on the line, not as a signal.
void Install(Interrupted interrupted);
// SIGPIPE alone ignored, for a line opened without the handlers.
void IgnoreBrokenPipe();

// The signal that came (SIGHUP or SIGTERM), 0 while none has; a hang-up outranks the SIGTERM a BBS
// sends after it. Never cleared.
int Received();

// The child that gets the signals passed on (0: none). The child runner (base/ChildProcess.h) says it
// with every signal held, so that a signal landing between the fork and this still reaches the child.
void ForwardTo(pid_t child);

// A tty's modes set from a background process group (the door's or dsz's on a BBS's terminal), whose
// tcsetattr would otherwise stop the process with SIGTTOU: the signal is blocked for the call.
void SetTtyModes(int fd, const termios& settings);

}  // namespace LineSignals
