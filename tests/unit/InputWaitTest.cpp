// Tests of how long the input loop sleeps without a sysop screen: until the next moment something is
// due, for each thing that can be due; and of the status clock's catch-up after such a sleep.
#include <pty.h>
#include <unistd.h>

#include <cstdlib>

#include "SessionFixture.h"
#include "serial/SerialPort.h"
#include "terminal/Terminal.h"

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
        session.lastActivity = kNow - c.idle;
        session.minutesLeft = c.minutesLeft;
        ExpectDueIn(InputWaitMs(kNow - c.callStartedAgo, c.timeout), c.due);
    }
}

TEST_F(InputWait, ADeviceLineWakesForItsRecheckAStdioLineDoesNot) {
    session.lastActivity = kNow - 20;
    ExpectDueIn(InputWaitMs(kNow - 20, 0), 281);  // stdio: the hang-up wakes the wait by itself

    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    setenv("MARLSTONE_COM1", name, 1);
    SerialPort::Open(1, 0, 8, 0, 0, 3);
    ExpectDueIn(InputWaitMs(kNow - 20, 0), 30);
    session.lastActivity = kNow - 52;
    ExpectDueIn(InputWaitMs(kNow - 52, 0), 1);  // inside the window: every second, as with a screen
    session.lastActivity = kNow - 60;
    ExpectDueIn(InputWaitMs(kNow - 60, 0), 50);
    session.lastActivity = kNow - 120;
    ExpectDueIn(InputWaitMs(kNow - 120, 0), 181);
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
