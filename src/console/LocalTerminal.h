// The sysop's terminal: taken and given back, handed to a program and taken back. What is drawn on it
// is the local renderer's (LocalRenderer.h); what is read from it, the local keyboard's (LocalKeyboard.h).
// The sysop's terminal is the door's own standard input/output when that is a terminal and is not the
// caller's line. Without one the screen runs headless and the local keyboard is empty.
#pragma once

#include "console/LocalKeyboard.h"
#include "console/LocalRenderer.h"

// Take the sysop's terminal (no-op when stdin/stdout is not a terminal, or when the terminal type is
// unknown: the screen then stays headless). Sets LC_CTYPE to a UTF-8 locale for the CP437 glyphs; the
// terminal is in raw mode, so Ctrl-C and Ctrl-Z arrive as keys rather than signals.
void LocalTerminalStart();
// Give the terminal back as it was; safe to call more than once and when never started. Start also
// registers it with atexit, so a child process that fails to exec must leave by _exit.
void LocalTerminalStop();
bool LocalTerminalActive();
// An attached console: the terminal on these descriptors (the door's from now on, closed at Stop) of
// this terminfo type. False when the type is unknown (the descriptors are closed then too).
bool LocalTerminalStartOn(int inFd, int outFd, const char* type);
bool LocalTerminalAttached();
// What Ctrl-] on an attached console does (it is no key of the door's).
void SetLocalDetachKey(void (*onDetach)());
// The attached console's size changed: drawn again on the new size.
void LocalTerminalResized();
// The sysop's terminal, for a program the door runs on it (the door's own stdin/stdout when none is
// attached).
int LocalTerminalInputFd();
int LocalTerminalOutputFd();
// Hand the terminal to a program (the shell) and take it back afterwards, redrawing the grid.
void LocalTerminalSuspend();
void LocalTerminalResume();
