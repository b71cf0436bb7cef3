// The sysop's terminal taken with ncursesw and given back, and handed to a program meanwhile; its
// drawing is in LocalRenderer.cpp, its keys in LocalKeyboard.cpp.
#include "console/LocalTerminal.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>

#include "console/LocalTerminalParts.h"

LocalTerminalState localTerminal;

namespace {

// A shell with job control makes its own process group the terminal's foreground and gives it back as
// it leaves; a shell that was killed cannot, and the door, left in the background, would be stopped by
// SIGTTOU the moment it set the terminal's modes again. So the foreground is taken back first.
void RetakeForeground() {
    if (localTerminal.foreground <= 0 || tcgetpgrp(STDIN_FILENO) == localTerminal.foreground) return;
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, &old);
    tcsetpgrp(STDIN_FILENO, localTerminal.foreground);
    sigaction(SIGTTOU, &old, nullptr);
}

}  // namespace

bool LocalTerminalReadable() { return localTerminal.active && !localTerminal.suspended && !localTerminal.gone; }

void LocalTerminalStart() {
    if (localTerminal.active || !isatty(0) || !isatty(1)) return;
    // The grid's CP437 is shown as Unicode, which needs a UTF-8 character type.
    if (!setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        setlocale(LC_CTYPE, "C.UTF-8");
    localTerminal.haveSavedModes = tcgetattr(0, &localTerminal.savedModes) == 0;
    localTerminal.screen = newterm(nullptr, stdout, stdin);
    if (!localTerminal.screen) return;
    set_term(localTerminal.screen);
    localTerminal.active = true;
    localTerminal.suspended = false;
    localTerminal.gone = false;
    set_escdelay(25);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    KeyboardStart();
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE);  // lets the terminal scroll the text window instead of repainting it
    RendererStart();
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(LocalTerminalStop);
    }
    LocalTerminalDraw();
}

void LocalTerminalStop() {
    if (!localTerminal.active) return;
    LocalTerminalFlush();
    localTerminal.active = false;
    if (!localTerminal.suspended) endwin();
    localTerminal.suspended = false;
    delscreen(localTerminal.screen);
    localTerminal.screen = nullptr;
    ForgetLookahead();
    if (localTerminal.haveSavedModes) tcsetattr(0, TCSADRAIN, &localTerminal.savedModes);
}

bool LocalTerminalActive() { return localTerminal.active && !localTerminal.gone; }

void LocalTerminalSuspend() {
    if (!localTerminal.active || localTerminal.suspended) return;
    LocalTerminalFlush();
    def_prog_mode();
    endwin();
    localTerminal.foreground = tcgetpgrp(STDIN_FILENO);
    localTerminal.suspended = true;
}

void LocalTerminalResume() {
    if (!localTerminal.active || !localTerminal.suspended) return;
    RetakeForeground();
    reset_prog_mode();
    localTerminal.suspended = false;
    RedrawAfterHandOver();
}
