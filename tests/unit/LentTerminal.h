// The test process's standard input and output lent to a pty, the sysop's terminal for a test.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/LocalTerminal.h"

// The test process's standard input and output lent to a pty, the sysop's terminal for the test, and
// everything ncurses changes (signal handlers, TERM, the character type) given back afterwards.
struct LentTerminal {
    int master = -1, slave = -1;
    int savedIn = -1, savedOut = -1;
    struct sigaction handlers[NSIG];
    bool hadTerm = false;
    std::string termBefore, localeBefore;

    LentTerminal() {
        winsize size{25, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
        fflush(stdout);
        savedIn = dup(0);
        savedOut = dup(1);
        for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &handlers[sig]);
        signal(SIGHUP, SIG_IGN);
        dup2(slave, 0);
        dup2(slave, 1);
        hadTerm = getenv("TERM") != nullptr;
        termBefore = hadTerm ? getenv("TERM") : "";
        localeBefore = setlocale(LC_CTYPE, nullptr);
        setenv("TERM", "xterm-256color", 1);
    }
    ~LentTerminal() {
        LocalTerminalStop();
        fflush(stdout);
        dup2(savedIn, 0);
        dup2(savedOut, 1);
        close(savedIn);
        close(savedOut);
        close(slave);
        if (master >= 0) close(master);
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &handlers[sig], nullptr);
        if (hadTerm)
            setenv("TERM", termBefore.c_str(), 1);
        else
            unsetenv("TERM");
        setlocale(LC_CTYPE, localeBefore.c_str());
    }
};
