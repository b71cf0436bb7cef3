// The sysop's terminal going away under the door without a hang-up signal (a window closed on a terminal
// that is not the door's controlling one): the door must go on headless, not poll a dead keyboard in a
// loop. The test process lends its standard input and output to a pty for the purpose.
#include <gtest/gtest.h>
#include <pty.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LentTerminal.h"
#include "SessionFixture.h"
#include "console/LocalTerminal.h"
#include "session/DoorSession.h"
#include "terminal/ReadInput.h"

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
    CountingClock counting;
    counting.now = clock.clock.now;
    SetClock(&counting);
    bool started = false, headless = false;
    std::string input;
    int hangUpPolls = 0;
    {
        LentTerminal terminal;
        ASSERT_GE(terminal.master, 0);
        LocalTerminalStart();
        started = LocalTerminalActive() && LocalKeyboardFd() >= 0;
        close(terminal.master);  // the sysop's window is closed
        terminal.master = -1;
        input = ReadInput({.maxLength = 1, .timeoutSeconds = 3, .foreground = Colour::kLightGreen});
        hangUpPolls = counting.hangUpPolls;
        headless = LocalKeyboardFd() == -1 && !LocalTerminalActive();
    }
    SetClock(&clock.clock);

    ASSERT_TRUE(started);
    EXPECT_EQ(input, "-1");     // the call's time-out still came
    EXPECT_EQ(hangUpPolls, 1);  // seen once, then left alone: no spin
    EXPECT_TRUE(headless);
}

// A terminal sends its cursor keys in the normal form until the keypad mode reaches it (at the start,
// and after a shell), and in the application form after: the sysop's key is the same either way.
TEST_F(SysopTerminalTest, CursorKeysInEitherFormAreTheSameKeys) {
    const struct {
        const char* sent;
        std::string key;
    } cases[] = {
        {"\x1b[H", std::string("\0G", 2)}, {"\x1bOH", std::string("\0G", 2)}, {"\x1b[A", std::string("\0H", 2)},
        {"\x1bOA", std::string("\0H", 2)}, {"\x1b[D", std::string("\0K", 2)}, {"\x1bOB", std::string("\0P", 2)},
    };
    std::vector<std::string> keys;
    {
        LentTerminal terminal;
        ASSERT_GE(terminal.master, 0);
        LocalTerminalStart();
        ASSERT_TRUE(LocalTerminalActive());
        for (const auto& c : cases) {
            ASSERT_EQ(write(terminal.master, c.sent, strlen(c.sent)), ssize_t(strlen(c.sent)));
            pollfd ready{0, POLLIN, 0};
            poll(&ready, 1, 2000);
            keys.push_back(ReadLocalKey());
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(keys[i], cases[i].key) << "sent ESC" << (cases[i].sent + 1);
}

}  // namespace
