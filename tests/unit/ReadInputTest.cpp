// ReadInput: both input sources, the editing rules, echo, word wrap, length, time-out; and the time watch.
#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "console/LocalKeyboard.h"
#include "console/LocalTerminal.h"
#include "session/Endings.h"
#include "session/Session.h"
#include "terminal/Terminal.h"

namespace {

using ReadInputTest = SessionFixture;

TEST_F(ReadInputTest, LineWithEchoAndBackspace) {
    line->Send("ab\bc\r");
    ReadInput(0, 0, 10, 0);
    EXPECT_EQ(session.inputText, "ac");
    // The echo of each key in bright green, backspace as 8 32 8, and the line end.
    EXPECT_EQ(line->Received(),
              "\x1b[1;1f\x1b[1;32;40ma\x1b[0m\x1b[1;2f\x1b[1;32;40mb\x1b[0m\b \b\x1b[1;2f\x1b[1;32;40mc\x1b[0m\r\n");
}

TEST_F(ReadInputTest, WhatNeverEntersTheLine) {
    // Byte 0, control bytes, codes above 127 and an ANSI arrow's ESC stay out; 127 and "[A" go in.
    line->Send(std::string("\0\x01\x1b[A\x7f\xe9\x80z", 9) + "\r");
    ReadInput(0, 0, 10, 0);
    EXPECT_EQ(session.inputText, "[A\x7fz");
}

TEST_F(ReadInputTest, MaxLengthAndNoLineEnd) {
    line->Send("xy");
    ReadInput(1, 0, 9, 7);
    EXPECT_EQ(session.inputText, "x");
    line->Received();
    session.noLineEnd = 1;
    ReadInput(1, 0, 9, 7);
    EXPECT_EQ(session.inputText, "y");
    EXPECT_EQ(session.noLineEnd, 0);
    std::string sent = line->Received();
    EXPECT_EQ(sent.find("\r\n"), std::string::npos);
}

TEST_F(ReadInputTest, EnterAloneGivesEmptyTextAndOneLineEnd) {
    line->Send("\r");
    ReadInput(1, 240, 9, 7);
    EXPECT_EQ(session.inputText, "");
    EXPECT_EQ(line->Received(), "\r\n");
}

TEST_F(ReadInputTest, TimeOutCountsFromTheCallStartAcrossMidnight) {
    clock.clock.Set(23, 59, 30);
    session.startMinute = session.logonMinute = 23 * 60 + 59;
    ReadInput(1, -60, 9, 7);
    EXPECT_EQ(session.inputText, "-1");
    EXPECT_EQ(clock.clock.now.hour, 0);
    EXPECT_EQ(clock.clock.now.minute, 0);
    EXPECT_EQ(clock.clock.now.second, 31);
}

TEST_F(ReadInputTest, LocalKeyWinsAndSysopKeysApply) {
    PushLocalKey(std::string("\0H", 2));  // Up: five minutes more
    PushLocalKey("q");
    PushLocalKey("\r");
    ReadInput(0, 0, 10, 0);
    EXPECT_EQ(session.timeAdjust, -5);
    EXPECT_EQ(session.inputText, "q");
}

// The sysop's key read in the turn that the caller's Enter (or the last character of a full line) ends
// is not lost: it is the next turn's key, in the next call.
TEST_F(ReadInputTest, SysopKeyOfTheTurnThatEndsTheCallIsKeptForTheNext) {
    const std::string up("\0H", 2);
    struct Case {
        const char* what;
        std::string callerSends;
        int maxLength;
    } cases[] = {{"Enter", "\r", 0}, {"full line", "x", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.timeAdjust = 0;
        PushLocalKey(up);
        line->Send(c.callerSends);
        ReadInput(c.maxLength, 0, 10, 0);
        EXPECT_EQ(session.timeAdjust, 0);
        PushLocalKey("\r");  // behind the kept key
        ReadInput(0, 0, 10, 0);
        EXPECT_EQ(session.timeAdjust, -5);
    }
}

TEST_F(ReadInputTest, WordWrapMovesTheLastWord) {
    session.cursorColumn = 70;
    line->Send("one two three");
    ReadInput(0, 0, 10, 0);
    EXPECT_EQ(session.inputText, "one two th");
    EXPECT_EQ(session.cursorRow, 2);
    EXPECT_EQ(session.cursorColumn, 3);
    std::string sent = line->Received();
    // The word "th" is blanked at column 78 and written again at the start of the next line.
    EXPECT_NE(sent.find("\x1b[1;78f\x1b[1;32;40m  \x1b[0m\r\n\x1b[2;1f\x1b[1;32;40mth\x1b[0m"), std::string::npos);
}

TEST_F(ReadInputTest, CarrierLossIsThrown) {
    line->HangUp();
    EXPECT_THROW(ReadInput(1, 0, 9, 7), CarrierLostEvent);
}

using WatchTimeTest = SessionFixture;

TEST_F(WatchTimeTest, InactivityLimitOf300Seconds) {
    SetCommandLine(0, nullptr);
    char arg0[] = "trovander", arg1[] = "LOCAL";
    char* argv[] = {arg0, arg1};
    SetCommandLine(2, argv);  // ends as a local run: nothing written back
    clock.clock.Set(12, 0, 0);
    int32_t last = TimeOfDaySeconds() - 300;
    EXPECT_NO_THROW(WatchTime(last));
    last = TimeOfDaySeconds() - 301;
    EXPECT_THROW(WatchTime(last), ProgramExit);
    EXPECT_NE(line->Received().find("Keyboard timeout after 5.0 minutes . . .\x1b[0m\a"), std::string::npos);
    SetCommandLine(0, nullptr);
}

TEST_F(WatchTimeTest, TimeExpiresBelowTwoMinutesAndAcrossMidnightIdle) {
    char arg0[] = "trovander", arg1[] = "LOCAL";
    char* argv[] = {arg0, arg1};
    SetCommandLine(2, argv);
    clock.clock.Set(0, 2, 0);
    int32_t last = 23 * 3600 + 58 * 60;  // idle 240 s across midnight: kept
    session.minutesLeft = 2;
    EXPECT_NO_THROW(WatchTime(last));
    session.minutesLeft = 1;
    EXPECT_THROW(WatchTime(last), ProgramExit);
    EXPECT_NE(line->Received().find("Sorry, but your time has expired!"), std::string::npos);
    SetCommandLine(0, nullptr);
}

}  // namespace
