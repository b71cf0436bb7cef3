// Tests of how long the input loop sleeps: until the next moment something is due, for each thing that
// can be due, with and without a sysop screen; and of the status clock's catch-up after such a sleep.
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "LentTerminal.h"
#include "SessionFixture.h"
#include "serial/SerialPort.h"
#include "terminal/InputWait.h"

namespace {

using InputWait = SessionFixture;

constexpr int32_t kNow = 10 * 3600 + 44 * 60 + 5;  // the fake clock's time of day

// The wait ends in the second `due` seconds from now, a few milliseconds after it begins.
void ExpectDueIn(int ms, int due) {
    EXPECT_GT(ms, (due - 1) * 1000) << "due in " << due << " s";
    EXPECT_LE(ms, (due - 1) * 1000 + 1005) << "due in " << due << " s";
}

TEST_F(InputWait, SleepsUntilTheNearestDeadline) {
    const struct {
        const char* what;
        int32_t callStartedAgo, timeout, idle;
        int16_t minutesLeft;
        int due;
    } cases[] = {
        {"the menu's time-out", 0, 240, 0, 60, 241},
        {"the time-out of a call begun a while ago", 200, 240, 200, 60, 41},
        {"the inactivity limit at a pause", 100, 0, 100, 60, 201},
        {"the time-out goes by the call, the limit by the last key", 250, 0, 290, 60, 11},
        {"three minutes left: below two at the second minute's start", 0, 0, 0, 3, 115},
        {"two minutes left: at the next minute's start", 0, 240, 0, 2, 55},
        {"much time left: the inactivity limit", 0, 0, 0, 999, 301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.time.lastActivity = kNow - c.idle;
        session.time.minutesLeft = c.minutesLeft;
        ExpectDueIn(InputWaitMs(kNow - c.callStartedAgo, c.timeout), c.due);
    }
}

// With a sysop screen the wait ends when the status rows would next show something new: the clock's
// next minute (and the minutes used and left with it), or while the key help is up the loop's next
// status draw, which takes it away; or sooner, when something else is due.
TEST_F(InputWait, WithASysopScreenSleepsUntilTheStatusRowsChange) {
    const struct {
        const char* what;
        int hour, minute, second;
        bool keyHelp;
        int32_t timeout, idle;
        int due;
    } cases[] = {
        {"the clock's next minute", 10, 0, 17, false, 0, 0, 43},
        {"a minute's last second", 10, 0, 59, false, 0, 0, 1},
        {"a minute's first second: the next minute", 10, 1, 0, false, 0, 0, 60},
        {"the key help: the times drawn at the half minute", 10, 1, 17, true, 0, 0, 13},
        {"the key help: the whole rows drawn (every 181 s of the day)", 10, 3, 19, true, 0, 0, 1},
        {"the menu's time-out sooner", 10, 0, 17, false, 10, 0, 11},
        {"the inactivity limit sooner", 10, 0, 17, false, 0, 290, 11},
    };
    // The test's standard output is the sysop's terminal meanwhile: the figures are looked at after.
    bool active = false;
    std::vector<int> waits;
    {
        LentTerminal lent;
        LocalTerminalStart();
        active = lent.master >= 0 && LocalTerminalActive();
        for (const auto& c : cases) {
            clock.clock.Set(c.hour, c.minute, c.second);
            terminal.statusHelpShown = c.keyHelp;
            const int32_t now = TimeOfDaySeconds();
            session.time.lastActivity = now - c.idle;
            waits.push_back(InputWaitMs(now - c.idle, c.timeout));
        }
    }
    ASSERT_TRUE(active);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        ExpectDueIn(waits[i], cases[i].due);
    }
    terminal.statusHelpShown = false;
}

// The line re-check closes nothing and the wait watches the line itself: no line wakes for it, neither
// before nor inside its windows.
TEST_F(InputWait, NoLineWakesForItsRecheck) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const struct {
        const char* what;
        const char* device;  // MARLSTONE_COM1, or nullptr for the test's own line (stdio)
    } lines[] = {{"stdio", nullptr}, {"line device", name}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.what);
        if (l.device) {
            setenv("MARLSTONE_COM1", l.device, 1);
            SerialPort::Open(1, SerialPort::kDoorLine);
        }
        for (int32_t idle : {20, 50, 52, 60, 110, 120}) {
            session.time.lastActivity = kNow - idle;
            ExpectDueIn(InputWaitMs(kNow - idle, 0), 301 - idle);
        }
    }
    SerialPort::Close();
    unsetenv("MARLSTONE_COM1");
    close(master);
    close(slave);
}

TEST(ClockStep, CrossingsAfterASleep) {
    const struct {
        int32_t previous, now, step;
        bool crossed;
    } cases[] = {
        {29, 30, 30, true},     {30, 30, 30, false},  {31, 59, 30, false},    {31, 61, 30, true},
        {86390, 5, 30, true},   {0, 180, 181, false}, {100, 200, 181, true},  {86399, 86399, 30, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClockStepCrossed(c.previous, c.now, c.step), c.crossed) << c.previous << " -> " << c.now << " / " << c.step;
}

}  // namespace
