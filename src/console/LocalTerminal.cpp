// The sysop's terminal taken with ncursesw and given back, and handed to a program meanwhile; its
// drawing is in LocalRenderer.cpp, its keys in LocalKeyboard.cpp.
#include "console/LocalTerminal.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/Clock.h"
#include "console/LocalTerminalParts.h"
#include "dos/Spawner.h"

#include <ncursesw/term.h>

LocalTerminalState localTerminal;

namespace {

// A shell with job control makes its own process group the terminal's foreground and gives it back as
// it leaves; a shell that was killed cannot, and the door, left in the background, would be stopped by
// SIGTTOU the moment it set the terminal's modes again. So the foreground is taken back first.
void RetakeForeground() {
    if (localTerminal.foreground <= 0 || tcgetpgrp(localTerminal.inFd) == localTerminal.foreground) return;
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, &old);
    tcsetpgrp(localTerminal.inFd, localTerminal.foreground);
    sigaction(SIGTTOU, &old, nullptr);
}

// Streams for ncurses on an attached console's descriptors: on duplicates, so that closing the
// streams and closing the descriptors are two separate things.
FILE* StreamOn(int fd, const char* mode) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    FILE* stream = copy >= 0 ? fdopen(copy, mode) : nullptr;
    if (!stream && copy >= 0) close(copy);
    return stream;
}

void CloseTerminalFiles() {
    if (localTerminal.attached) {
        if (localTerminal.out) fclose(localTerminal.out);
        if (localTerminal.in) fclose(localTerminal.in);
        close(localTerminal.inFd);
        if (localTerminal.outFd != localTerminal.inFd) close(localTerminal.outFd);
    }
    localTerminal.in = localTerminal.out = nullptr;
    localTerminal.inFd = STDIN_FILENO;
    localTerminal.outFd = STDOUT_FILENO;
    localTerminal.attached = false;
}

// The terminal as a program the door runs gets it (dos/Spawner.h): given up, with its descriptors, while
// it is there.
HandedTerminal HandToProgram() {
    if (!LocalTerminalActive()) return {};
    LocalTerminalSuspend();
    return {.handed = true,
            .inFd = localTerminal.inFd,
            .outFd = localTerminal.outFd,
            .attached = localTerminal.attached};
}

// ncurses on the terminal; `type` null: the TERM of the door's environment.
bool StartOn(const char* type) {
    // The grid's CP437 is shown as Unicode, which needs a UTF-8 character type.
    if (!setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        setlocale(LC_CTYPE, "C.UTF-8");
    localTerminal.haveSavedModes = tcgetattr(localTerminal.inFd, &localTerminal.savedModes) == 0;
    localTerminal.in = localTerminal.attached ? StreamOn(localTerminal.inFd, "r") : stdin;
    localTerminal.out = localTerminal.attached ? StreamOn(localTerminal.outFd, "w") : stdout;
    localTerminal.screen =
        localTerminal.in && localTerminal.out ? newterm(type, localTerminal.out, localTerminal.in) : nullptr;
    if (!localTerminal.screen) {
        CloseTerminalFiles();
        return false;
    }
    set_term(localTerminal.screen);
    localTerminal.active = true;
    localTerminal.suspended = false;
    localTerminal.gone = false;
    localTerminal.foreground = -1;
    set_escdelay(25);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    KeyboardStart();
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    RendererStart();
    SetDeferredWork({.dueMs = LocalTerminalDrawDueMs, .run = LocalTerminalFlush});
    SetTerminalHandover({.handOver = HandToProgram, .takeBack = LocalTerminalResume});
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(LocalTerminalStop);
    }
    LocalTerminalDraw();
    return true;
}

}  // namespace

bool LocalTerminalReadable() { return localTerminal.active && !localTerminal.suspended && !localTerminal.gone; }

void LocalTerminalStart() {
    if (localTerminal.active || !isatty(0) || !isatty(1)) return;
    StartOn(nullptr);
}

namespace {

// The terminfo entry is looked up on its own first: newterm that fails on an unknown type keeps memory
// it can never give back, and an attach may name any type.
bool KnownTerminalType(const char* type, int fd) {
    TERMINAL* before = cur_term;
    int error = 0;
    bool known = setupterm(type, fd, &error) == OK;
    if (known) del_curterm(cur_term);
    set_curterm(before);
    return known;
}

}  // namespace

bool LocalTerminalStartOn(int inFd, int outFd, const char* type) {
    LocalTerminalStop();
    localTerminal.inFd = inFd;
    localTerminal.outFd = outFd;
    localTerminal.attached = true;
    if (!KnownTerminalType(type, outFd)) {
        CloseTerminalFiles();
        return false;
    }
    return StartOn(type);
}

void LocalTerminalStop() {
    if (!localTerminal.active) return;
    LocalTerminalFlush();
    RendererStop();
    localTerminal.active = false;
    if (!localTerminal.suspended) endwin();
    localTerminal.suspended = false;
    delscreen(localTerminal.screen);
    localTerminal.screen = nullptr;
    ForgetLookahead();
    if (localTerminal.haveSavedModes && !localTerminal.gone)
        tcsetattr(localTerminal.inFd, TCSADRAIN, &localTerminal.savedModes);
    CloseTerminalFiles();
}

bool LocalTerminalAttached() { return localTerminal.active && localTerminal.attached; }
void SetLocalDetachKey(void (*onDetach)()) { localTerminal.detachKey = onDetach; }
int LocalTerminalInputFd() { return localTerminal.inFd; }
int LocalTerminalOutputFd() { return localTerminal.outFd; }

void LocalTerminalResized() {
    if (!LocalTerminalReadable()) return;
    // The door is not in the attached terminal's session, so the size comes from its client, not SIGWINCH.
    winsize size{};
    if (ioctl(localTerminal.outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    RedrawAfterResize();
}

bool LocalTerminalActive() { return localTerminal.active && !localTerminal.gone; }

void LocalTerminalSuspend() {
    if (!localTerminal.active || localTerminal.suspended) return;
    LocalTerminalFlush();
    RendererStop();
    def_prog_mode();
    endwin();
    // An attached console's foreground belongs to the sysop's own login session, never the door's.
    localTerminal.foreground = localTerminal.attached ? -1 : tcgetpgrp(localTerminal.inFd);
    localTerminal.suspended = true;
}

void LocalTerminalResume() {
    if (!localTerminal.active || !localTerminal.suspended) return;
    RetakeForeground();
    reset_prog_mode();
    localTerminal.suspended = false;
    RedrawAfterHandOver();
}
