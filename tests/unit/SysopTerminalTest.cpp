// The sysop's terminal going away under the door without a hang-up signal (a window closed on a terminal
// that is not the door's controlling one): the door must go on headless, not poll a dead keyboard in a
// loop. The test process lends its standard input and output to a pty for the purpose.
#include <gtest/gtest.h>
#include <pty.h>

#include <clocale>
#include <csignal>
#include <cstdlib>

#include "SessionFixture.h"
#include "console/LocalTerminal.h"
#include "session/DoorSession.h"
#include "terminal/Terminal.h"

namespace {

// A fake clock that counts the waits on a descriptor that reports hang-up. When one is ready it lets a
// millisecond pass, as a loop that finds one ready at once would see the time go.
struct CountingClock : FakeClock {
    int hangUpPolls = 0;
    int Poll(pollfd* fds, int count, int timeoutMs) override {
        int ready = poll(fds, nfds_t(count), 0);
        for (int i = 0; i < count; ++i)
            if (fds[i].revents & POLLHUP) ++hangUpPolls;
        Advance(ready > 0 ? 1 : timeoutMs);
        return ready;
    }
};

using SysopTerminalTest = SessionFixture;

TEST_F(SysopTerminalTest, TerminalGoneAwayLeavesTheDoorHeadless) {
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    CountingClock counting;
    counting.now = clock.clock.now;
    SetClock(&counting);
    fflush(stdout);
    int savedIn = dup(0), savedOut = dup(1);
    // ncurses takes some signals for itself, and the test process gets every handler back afterwards.
    struct sigaction handlers[NSIG];
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &handlers[sig]);
    signal(SIGHUP, SIG_IGN);
    dup2(slave, 0);
    dup2(slave, 1);
    const bool hadTerm = getenv("TERM") != nullptr;
    const std::string termBefore = hadTerm ? getenv("TERM") : "", localeBefore = setlocale(LC_CTYPE, nullptr);
    setenv("TERM", "xterm-256color", 1);

    LocalTerminalStart();
    bool started = LocalTerminalActive() && LocalKeyboardFd() >= 0;
    close(master);  // the sysop's window is closed
    ReadInput(1, 3, 10, 0);
    std::string input = session.inputText;
    int hangUpPolls = counting.hangUpPolls;
    bool headless = LocalKeyboardFd() == -1 && !LocalTerminalActive();
    LocalTerminalStop();

    fflush(stdout);
    dup2(savedIn, 0);
    dup2(savedOut, 1);
    close(savedIn);
    close(savedOut);
    close(slave);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &handlers[sig], nullptr);
    if (hadTerm)
        setenv("TERM", termBefore.c_str(), 1);
    else
        unsetenv("TERM");
    setlocale(LC_CTYPE, localeBefore.c_str());
    SetClock(&clock.clock);

    ASSERT_TRUE(started);
    EXPECT_EQ(input, "-1");     // the call's time-out still came
    EXPECT_EQ(hangUpPolls, 1);  // seen once, then left alone: no spin
    EXPECT_TRUE(headless);
}

}  // namespace
