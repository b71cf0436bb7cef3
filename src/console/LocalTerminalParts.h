// What the sysop's terminal's three files share (the terminal itself, its renderer, its keyboard); not
// for use outside them.
#pragma once

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

struct LocalTerminalState {
    SCREEN* screen = nullptr;
    // The door's own standard input and output, or an attached console's descriptors (owned then).
    int inFd = STDIN_FILENO, outFd = STDOUT_FILENO;
    FILE* in = nullptr;
    FILE* out = nullptr;
    bool attached = false;
    void (*detachKey)() = nullptr;  // what Ctrl-] on an attached console does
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
// Before ncurses gives the terminal up (handed over or given back): the cursor shown again.
void RendererStop();
void RedrawAfterHandOver();
void RedrawAfterResize();
// The keyboard's side of taking the terminal: both forms of the cursor keys known.
void KeyboardStart();
// The keyboard's side of giving the terminal back or losing it: no key read ahead survives it.
void ForgetLookahead();
