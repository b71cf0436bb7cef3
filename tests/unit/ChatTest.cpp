// The sysop chat on a test line with a fake clock: its minutes given back across midnight, the pause it
// interrupts, the line it shares with the ReadInput call it runs in, and the sysop's screen it shows on
// whatever the display flag, which goes back to the BBS as the sysop left it.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "SessionFixture.h"
#include "TempFolder.h"
#include "base/Keys.h"
#include "base/WaysOut.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminal.h"
#include "session/DoorSession.h"
#include "terminal/ReadInput.h"
#include "terminal/TerminalState.h"
#include "terminal/ShowFile.h"

namespace {

const std::string kF10 = KeyText(PcKey::kF10);

// A fake clock that does things at given times of day while the door waits: the sysop's keys and the
// caller's bytes arrive when the clock passes their time.
struct ScriptedClock : FakeClock {
    struct Step {
        int day, hour, minute, second;
        std::function<void()> action;
    };
    std::deque<Step> steps;

    // A key or a byte wakes a real wait when it comes, so the wait ends at the next step's time.
    int Poll(pollfd* fds, int count, int timeoutMs) override {
        if (!steps.empty() && timeoutMs > 0) {
            int64_t untilStep = (Seconds(steps.front()) - Seconds(now)) * 1000;
            if (untilStep > 0 && untilStep < timeoutMs) timeoutMs = int(untilStep);
        }
        int ready = FakeClock::Poll(fds, count, timeoutMs);
        while (!steps.empty() && Reached(steps.front())) {
            Step step = std::move(steps.front());
            steps.pop_front();
            step.action();
        }
        return ready;
    }
    static int64_t Seconds(const Step& s) { return ((s.day * 24 + s.hour) * 60 + s.minute) * 60 + s.second; }
    static int64_t Seconds(const ClockTime& t) { return ((t.day * 24 + t.hour) * 60 + t.minute) * 60 + t.second; }
    bool Reached(const Step& s) const { return Seconds(now) >= Seconds(s); }
};

struct ChatTest : SessionFixture {
    ScriptedClock script;
    void SetUp() override {
        SessionFixture::SetUp();
        session.dropFile.fullName = "ADA CALLER";
        SetClock(&script);
    }
    void TearDown() override {
        SetClock(&clock.clock);
        SessionFixture::TearDown();
    }
    void At(int day, int hour, int minute, int second, std::function<void()> action) {
        script.steps.push_back({day, hour, minute, second, std::move(action)});
    }
};

TEST_F(ChatTest, ChatAcrossMidnightGivesItsMinutesBackAndPressEnterGoesOn) {
    script.Set(23, 58, 0);
    session.time.startMinute = session.dropFile.logonMinute = 23 * 60 + 58;
    session.dropFile.minutesGiven = 60;
    // F10 while the caller is at a pause; a line from each side on the way (each within the inactivity
    // limit), the sysop's Esc at 00:03, then the caller's Enter for the pause.
    PushLocalKey(kF10);
    At(21, 23, 59, 40, [] { PushLocalKey("o"), PushLocalKey("k"), PushLocalKey("\r"); });
    At(22, 0, 1, 20, [this] { line->Send("hi\r"); });
    At(22, 0, 3, 0, [] { PushLocalKey("\x1b"); });
    At(22, 0, 3, 5, [this] { line->Send("\r"); });
    PressEnter();

    EXPECT_EQ(session.time.timeAdjust, -5);
    EXPECT_EQ(session.time.minutesLeft, 60);  // five minutes in the door, all five given back
    EXPECT_FALSE(terminal.chatActive);
    EXPECT_EQ(terminal.typedLine, "");
    std::string sent = line->Received();
    size_t active = sent.find("Sysop CHAT active at 23:58"), ended = sent.find("Sysop CHAT ended at 00:03");
    ASSERT_NE(active, std::string::npos);
    ASSERT_NE(ended, std::string::npos);
    // The pause's no-line-end went to the first chat line: the caller's line follows it on the same row,
    // and the pause's own Enter ends a line before the pause clears its row.
    EXPECT_NE(sent.find("\x1b[3;1f\x1b[1;32;40mo\x1b[0m", active), std::string::npos) << sent;
    EXPECT_NE(sent.find("k\x1b[0m\x1b[3;3f\x1b[1;32;40mh\x1b[0m", active), std::string::npos);
    EXPECT_EQ(sent.substr(ended), "Sysop CHAT ended at 00:03\x1b[0m\r\n\r\n\x1b[23;1f\x1b[0m\x1b[1;37;40m\x1b[0K");
}

TEST_F(ChatTest, ChatBorrowsTheLocalDisplayAndLosesTheHalfTypedLine) {
    session.dropFile.localDisplay = false;
    LocalClearScreen();
    std::string duringChat;
    line->Send("ab");
    At(21, 10, 44, 7, [] { PushLocalKey(kF10); });
    At(21, 10, 44, 9, [] { PushLocalKey("x"), PushLocalKey("\r"); });
    At(21, 10, 44, 11, [&] {
        duringChat = LocalRowText(3);
        PushLocalKey("\x1b");
    });
    At(21, 10, 44, 13, [this] { line->Send("c\r"); });
    EXPECT_EQ(ReadInput({.foreground = Colour::kLightGreen}), "c");
    EXPECT_EQ(duringChat.substr(0, 2), "x ");
    EXPECT_FALSE(session.dropFile.localDisplay);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(LocalRowText(row), std::string(80, ' ')) << "row " << row;
    EXPECT_NE(line->Received().find("Sysop CHAT ended at 10:44"), std::string::npos);
}

// The display flag goes back to the BBS as the sysop left it, also when the session ends in the middle of
// a chat that shows on the sysop's screen: here by the sysop's throw-out key, with the display off.
TEST_F(ChatTest, SessionEndedInAChatWritesBackTheSysopsDisplayFlag) {
    TempFolder folder;
    session.dropFile.kind = kDoorSys;
    session.dropFilePath = folder.path + "/DOOR.SYS";
    session.dropFile.localDisplay = false;
    At(21, 10, 44, 7, [] { PushLocalKey(kF10); });
    At(21, 10, 44, 9, [] { PushLocalKey(KeyText(PcKey::kF8)); });
    EXPECT_THROW(ReadInput({.foreground = Colour::kLightGreen}), ProgramExit);
    EXPECT_NE(line->Received().find("Sysop CHAT active at 10:44"), std::string::npos);
    const std::string written = ReadBytes(folder.path + "/DOOR.SYS");
    // Line 6, the local display: "N".
    size_t at = 0;
    for (int n = 1; n < 6; ++n) at = written.find("\r\n", at) + 2;
    EXPECT_EQ(written.substr(at, 3), "N\r\n") << written;
}

}  // namespace
