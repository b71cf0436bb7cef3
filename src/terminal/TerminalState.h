// What the terminal keeps while it runs, one per process as the line is: where the cursor stands on both
// screens, the line being read, the line end, and the status help and chat flags.
#pragma once

#include <string>

struct TerminalState {
    // Where the next text goes, rows 1-23 and columns 1-80 of both screens (0 before the first clear).
    int cursorRow = 0;
    int cursorColumn = 0;
    // What the caller (or the sysop) has typed in the ReadInput call that runs. A chat run from inside a
    // call reads its own lines through it: the line half typed before the chat is gone after it.
    std::string typedLine;
    std::string lineEndText = "\r\n";
    // The next ReadInput call to end on Enter or a full line sends no line end; a pause asks for it, and
    // a chat opened during the pause has the first such call.
    bool noLineEnd = false;
    bool statusHelpShown = false;  // the status rows hold the sysop key help
    bool chatActive = false;       // the sysop chat runs
    // What the sysop's screen shows while the chat runs, whatever the display flag: the chat, unless the
    // sysop's F9 has turned it off meanwhile. The display flag is left as it was.
    bool chatShown = false;
};

extern TerminalState terminal;

// Back to the state of a fresh program start.
void ResetTerminal();
