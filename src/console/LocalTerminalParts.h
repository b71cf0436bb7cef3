// What the sysop's terminal's three files share (the terminal itself, its renderer, its keyboard); not
// for use outside them.
#pragma once

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <sys/types.h>
#include <termios.h>

struct LocalTerminalState {
    SCREEN* screen = nullptr;
    bool active = false;
    bool suspended = false;
    bool gone = false;      // the terminal went away: nothing to draw on, no keys to read
    pid_t foreground = -1;  // the terminal's foreground process group when it was handed over
    termios savedModes{};
    bool haveSavedModes = false;
};

extern LocalTerminalState localTerminal;

// Taken, not handed over, not gone: there is a terminal to draw on and to read keys from.
bool LocalTerminalReadable();

// The renderer's side of taking the terminal, of taking it back from a program, and of a resize.
void RendererStart();
void RedrawAfterHandOver();
void RedrawAfterResize();
// The keyboard's side of taking the terminal: both forms of the cursor keys known.
void KeyboardStart();
// The keyboard's side of giving the terminal back or losing it: no key read ahead survives it.
void ForgetLookahead();
