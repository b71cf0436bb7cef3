// The sysop's terminal: the grid rendered with ncursesw, and its keys as DOS key texts.
// The sysop's terminal is the door's own standard input/output when that is a terminal and is not the
// caller's line. Without one the screen runs headless and the local keyboard is empty.
#pragma once

#include <string>

// Take the sysop's terminal (no-op when stdin/stdout is not a terminal, or when the terminal type is
// unknown: the screen then stays headless). Sets LC_CTYPE to a UTF-8 locale for the CP437 glyphs; the
// terminal is in raw mode, so Ctrl-C and Ctrl-Z arrive as keys rather than signals.
void LocalTerminalStart();
// Give the terminal back as it was; safe to call more than once and when never started. Start also
// registers it with atexit, so a child process that fails to exec must leave by _exit.
void LocalTerminalStop();
bool LocalTerminalActive();
// Hand the terminal to a program (the shell) and take it back afterwards, redrawing the grid.
void LocalTerminalSuspend();
void LocalTerminalResume();
// Draw the grid on the terminal (no-op when headless). Draws come at most once a frame; one that comes
// sooner is left pending for the next, or for LocalTerminalFlush.
void LocalTerminalDraw();
// Draw what is pending now: before the door waits, and before the terminal is handed over or given back.
void LocalTerminalFlush();
// Milliseconds until the pending draw is due (0: now), -1 when nothing is pending.
int LocalTerminalDrawDueMs();
void LocalTerminalBeep();

// The next key of the local keyboard, without waiting: "" when none, one character for an ordinary key,
// character 0 and the scan code for F3-F10, Home and the arrows, Alt-X and Alt-N.
std::string ReadLocalKey();
// The descriptor to poll for local keys, -1 when headless.
int LocalKeyboardFd();
// The sysop's terminal has gone away under the door (its keyboard reports hang-up or an error, and no
// signal came with it): from now on the screen runs headless and the local keyboard is empty.
void LocalKeyboardLost();
// Tests queue keys here; they come out of ReadLocalKey before the terminal's.
void PushLocalKey(const std::string& key);
// A key is ready for ReadLocalKey. This also sees keys the terminal reader holds in its own buffer,
// which polling LocalKeyboardFd cannot: check it before waiting on the descriptor.
bool LocalKeyWaiting();

// The DOS key text of one key from the terminal: `key` is an ncurses key code (KEY_F(3), KEY_UP, ...)
// when functionKey is set, else a Unicode character. afterEsc: an Esc came just before it, so a letter
// is that letter with Alt ("" for anything that makes no Alt key). "" for keys that have no DOS text.
std::string DosKeyText(int key, bool functionKey, bool afterEsc);
