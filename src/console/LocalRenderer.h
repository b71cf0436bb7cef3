// The local renderer: the local screen's grid drawn on the sysop's terminal in the sequences of its
// terminfo entry (CP437 as Unicode, PC colours on the terminal's 8 or 16), each frame in one write, and a
// frame at a time when most of it changes.
#pragma once

// Draw the grid on the terminal (no-op when headless). A change is drawn at once, except that a change of
// most of the screen comes at most once a frame: one that comes sooner is left pending (and every change
// after it, until it is drawn) for the next draw, or for LocalTerminalFlush.
void LocalTerminalDraw();
// Draw what is pending now: before the door waits, and before the terminal is handed over or given back.
void LocalTerminalFlush();
// Milliseconds until the pending draw is due (0: now), -1 when nothing is pending.
int LocalTerminalDrawDueMs();
void LocalTerminalBeep();
