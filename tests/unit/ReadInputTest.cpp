// ReadInput: both input sources, the editing rules, echo, word wrap, length, time-out, the terminal's
// position reports kept out of the keys, type-ahead dropped; and the time watch.
#include <gtest/gtest.h>

#include <vector>

#include "SessionFixture.h"
#include "base/Keys.h"
#include "console/LocalKeyboard.h"
#include "console/LocalTerminal.h"
#include "errors/Endings.h"
#include "serial/CallerCharset.h"
#include "session/CommandLine.h"
#include "terminal/CallerKeys.h"
#include "terminal/DetectAnsi.h"
#include "terminal/ReadInput.h"
#include "terminal/TerminalState.h"
#include "terminal/WatchTime.h"

namespace {

using ReadInputTest = SessionFixture;

TEST_F(ReadInputTest, LineWithEchoAndBackspace) {
    line->Send("ab\bc\r");
    EXPECT_EQ(ReadInput({.foreground = Colour::kLightGreen}), "ac");
    // The echo of each key in bright green, backspace as 8 32 8, and the line end.
    EXPECT_EQ(line->Received(),
              "\x1b[1;1f\x1b[1;32;40ma\x1b[0m\x1b[1;2f\x1b[1;32;40mb\x1b[0m\b \b\x1b[1;2f\x1b[1;32;40mc\x1b[0m\r\n");
}

TEST_F(ReadInputTest, WhatNeverEntersTheLine) {
    // Byte 0, control bytes, codes above 127 and an ANSI arrow's ESC stay out; 127 and "[A" go in.
    line->Send(std::string("\0\x01\x1b[A\x7f\xe9\x80z", 9) + "\r");
    EXPECT_EQ(ReadInput({.foreground = Colour::kLightGreen}), "[A\x7fz");
}

TEST_F(ReadInputTest, MaxLengthAndNoLineEnd) {
    line->Send("xy");
    EXPECT_EQ(ReadInput({.maxLength = 1, .foreground = Colour::kLightBlue, .background = Colour::kLightGrey}), "x");
    line->Received();
    EXPECT_EQ(ReadInput({.maxLength = 1, .foreground = Colour::kLightBlue, .background = Colour::kLightGrey,
                         .noLineEnd = true}),
              "y");
    EXPECT_FALSE(terminal.noLineEnd);
    std::string sent = line->Received();
    EXPECT_EQ(sent.find("\r\n"), std::string::npos);
}

TEST_F(ReadInputTest, EnterAloneGivesEmptyTextAndOneLineEnd) {
    line->Send("\r");
    EXPECT_EQ(ReadInput({.maxLength = 1, .timeoutSeconds = 240, .foreground = Colour::kLightBlue,
                         .background = Colour::kLightGrey}),
              "");
    EXPECT_EQ(line->Received(), "\r\n");
}

TEST_F(ReadInputTest, TimeOutCountsFromTheCallStartAcrossMidnight) {
    clock.clock.Set(23, 59, 30);
    session.time.startMinute = session.dropFile.logonMinute = 23 * 60 + 59;
    EXPECT_EQ(ReadInput({.maxLength = 1, .timeoutSeconds = -60, .foreground = Colour::kLightBlue,
                         .background = Colour::kLightGrey}),
              "-1");
    EXPECT_EQ(clock.clock.now.hour, 0);
    EXPECT_EQ(clock.clock.now.minute, 0);
    EXPECT_EQ(clock.clock.now.second, 31);
}

TEST_F(ReadInputTest, LocalKeyWinsAndSysopKeysApply) {
    PushLocalKey(KeyText(PcKey::kUp));  // five minutes more
    PushLocalKey("q");
    PushLocalKey("\r");
    EXPECT_EQ(ReadInput({.foreground = Colour::kLightGreen}), "q");
    EXPECT_EQ(session.time.timeAdjust, -5);
}

// The sysop's key read in the turn that the caller's Enter (or the last character of a full line) ends
// is not lost: it is the next turn's key, in the next call.
TEST_F(ReadInputTest, SysopKeyOfTheTurnThatEndsTheCallIsKeptForTheNext) {
    const std::string up = KeyText(PcKey::kUp);
    struct Case {
        const char* what;
        std::string callerSends;
        int maxLength;
    } cases[] = {{"Enter", "\r", 0}, {"full line", "x", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.time.timeAdjust = 0;
        PushLocalKey(up);
        line->Send(c.callerSends);
        ReadInput({.maxLength = c.maxLength, .foreground = Colour::kLightGreen});
        EXPECT_EQ(session.time.timeAdjust, 0);
        PushLocalKey("\r");  // behind the kept key
        ReadInput({.foreground = Colour::kLightGreen});
        EXPECT_EQ(session.time.timeAdjust, -5);
    }
}

TEST_F(ReadInputTest, WordWrapMovesTheLastWord) {
    terminal.cursorColumn = 70;
    line->Send("one two three");
    EXPECT_EQ(ReadInput({.foreground = Colour::kLightGreen}), "one two th");
    EXPECT_EQ(terminal.cursorRow, 2);
    EXPECT_EQ(terminal.cursorColumn, 3);
    std::string sent = line->Received();
    // The word "th" is blanked at column 78 and written again at the start of the next line.
    EXPECT_NE(sent.find("\x1b[1;78f\x1b[1;32;40m  \x1b[0m\r\n\x1b[2;1f\x1b[1;32;40mth\x1b[0m"), std::string::npos);
}

TEST_F(ReadInputTest, CarrierLossIsThrown) {
    line->HangUp();
    EXPECT_THROW(ReadInput({.maxLength = 1, .foreground = Colour::kLightBlue, .background = Colour::kLightGrey}), CarrierLostEvent);
}

// The caller's bytes arriving while the door waits: each wait of the input loop lets the next piece
// in once its delay has passed on the fake clock; a shorter wait passes without it.
struct Arrival {
    int64_t afterMs;
    std::string bytes;
};
struct ArrivingClock : FakeClock {
    TestLine* line = nullptr;
    std::vector<Arrival> pieces;
    size_t next = 0;
    int Poll(pollfd* fds, int count, int timeoutMs) override {
        if (next == pieces.size() || timeoutMs <= 0) return FakeClock::Poll(fds, count, timeoutMs);
        Arrival& piece = pieces[next];
        if (piece.afterMs > timeoutMs) {
            piece.afterMs -= timeoutMs;
            Advance(timeoutMs);
            return 0;
        }
        Advance(piece.afterMs);
        line->Send(piece.bytes);
        ++next;
        return FakeClock::Poll(fds, count, 0);
    }
};

struct ArrivingFixture : SessionFixture {
    ArrivingClock arriving;
    void SetUp() override {
        SessionFixture::SetUp();
        arriving.now = clock.clock.now;
        arriving.line = line;
        SetClock(&arriving);
    }
    void TearDown() override {
        DropCallerTypeAhead();
        SetClock(&clock.clock);
        SessionFixture::TearDown();
    }
    // The line the caller types when the pieces arrive, in order, while the door waits for it.
    std::string LineFrom(const std::vector<Arrival>& pieces, CallerCharset charset = kCharsetCp437) {
        SetCallerCharset(charset);
        arriving.pieces = pieces;
        arriving.next = 0;
        std::string typed = ReadInput({.foreground = Colour(30)});
        line->Received();
        return typed;
    }
};

using CallerKeysTest = ArrivingFixture;

// A position report (the probes' answer, however late, or one a terminal sends by itself) is never a
// key; everything else is the keys it was: a caller's ESC is ignored, an arrow's bracket and letter are
// text, and bytes held as the start of a report that never comes whole are keys half a second on.
TEST_F(CallerKeysTest, PositionReportsAreNoKeys) {
    struct Case {
        const char* what;
        std::vector<Arrival> pieces;
        std::string line;
        CallerCharset charset = kCharsetCp437;
    } cases[] = {
        {"complete report", {{0, "\x1b[12;40Rok\r"}}, "ok"},
        {"split across reads", {{0, "\x1b[1"}, {30, "2;4"}, {30, "0R"}, {30, "ok\r"}}, "ok"},
        {"two reports, and an ESC before them", {{0, "a\x1b\x1b[5;5R\x1b[5;6Rb\r"}}, "ab"},
        {"the UTF-8 probe's answer, late", {{0, "\x1b[1;4R"}, {10, "ok\r"}}, "ok"},
        {"a report from a UTF-8 terminal", {{0, "\x1b[1;2Rok\r"}}, "ok", kCharsetUtf8},
        {"ESC alone", {{0, "\x1b"}, {2000, "ok\r"}}, "ok"},
        {"ESC and a key at once", {{0, "\x1bok\r"}}, "ok"},
        {"ESC [ then junk", {{0, "\x1b[A\x1b[12;x\r"}}, "[A[12;x"},
        {"a report that never completes", {{0, "\x1b[12;4"}, {2000, "x\r"}}, "[12;4x"},
    };
    for (const Case& c : cases) EXPECT_EQ(LineFrom(c.pieces, c.charset), c.line) << c.what;
}

// A ZModem receiver's closing header, said again after the transfer (with the top bits of its CR LF
// set, then an XON and "OO"), is no key, whole or in pieces; a caller's own "*" is a key, at once when
// the next byte shows it is no header and half a second on when nothing follows.
TEST_F(CallerKeysTest, ReceiverHeadersAreNoKeys) {
    const std::string zfin = "**\x18" "B0800000000022d\x8d\x8a\x11";
    struct Case {
        const char* what;
        std::vector<Arrival> pieces;
        std::string line;
    } cases[] = {
        {"a closing header", {{0, zfin + "ok\r"}}, "ok"},
        {"in pieces, then OO", {{0, "**\x18" "B08000"}, {20, "00000022d\x8d"}, {20, "\x8a\x11OO"}, {20, "ok\r"}}, "ok"},
        {"said twice", {{0, zfin + zfin}, {100, "ok\r"}}, "ok"},
        {"a caller's star", {{0, "2*3=6\r"}}, "2*3=6"},
        {"a star alone", {{0, "*"}, {2000, "\r"}}, "*"},
        {"stars, then no header", {{0, "**\x18Z"}, {10, "\r"}}, "**Z"},
        {"an O long after a header", {{0, zfin}, {2000, "O\r"}}, "O"},
    };
    for (const Case& c : cases) EXPECT_EQ(LineFrom(c.pieces), c.line) << c.what;
}

// The one-key prompts (the menus, the pauses) read through the same filter: the report is passed over
// and the key behind it answers; the start of a report that never comes whole does not hold the prompt.
TEST_F(CallerKeysTest, OneKeyPromptTakesTheKeyBehindAReport) {
    arriving.pieces = {{0, "\x1b[23;1Rx"}};
    EXPECT_EQ(ReadInput({.maxLength = 1, .foreground = Colour::kLightGreen}), "x");
    arriving.pieces = {{0, "\x1b[2"}};
    arriving.next = 0;
    EXPECT_EQ(ReadInput({.maxLength = 1, .foreground = Colour::kLightGreen}), "[");
}

// The ANSI probe's answer cut by the end of its two-second wait is taken whole: its rest is no key.
TEST_F(CallerKeysTest, ProbeAnswerCutByTheEndOfTheWaitIsTakenWhole) {
    SetCallerCharset(kCharsetCp437);
    session.dropFile.ansiOn = false;
    arriving.pieces = {{1950, "\x1b[1"}, {100, "2;40R"}, {10, "ok\r"}};
    DetectAnsi();
    EXPECT_TRUE(session.dropFile.ansiOn);
    EXPECT_EQ(ReadInput({.foreground = Colour::kLightGreen}), "ok");
}

// Type-ahead dropped: the bytes held and those that keep coming close together (a paste), until the
// line is quiet or two seconds have gone; the next key is then read, also the sender's own when it
// never stops.
TEST_F(CallerKeysTest, TypeAheadDroppedUntilTheBurstEnds) {
    struct Case {
        const char* what;
        std::vector<Arrival> pieces;
        std::string next;
    } cases[] = {
        {"a burst, then a key", {{0, "xxxx\x1b[1"}, {50, "xxxx"}, {150, "xxxx"}, {400, "c"}}, "c"},
        {"a sender that never stops", std::vector<Arrival>(40, {100, "x"}), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        arriving.pieces = c.pieces;
        arriving.next = 0;
        line->Send(arriving.pieces[0].bytes);
        arriving.next = 1;
        DropCallerTypeAhead();
        EXPECT_EQ(ReadInput({.maxLength = 1, .timeoutSeconds = 10, .foreground = Colour::kLightGreen}), c.next);
        DropCallerTypeAhead();
        line->Received();
    }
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
    session.time.minutesLeft = 2;
    EXPECT_NO_THROW(WatchTime(last));
    session.time.minutesLeft = 1;
    EXPECT_THROW(WatchTime(last), ProgramExit);
    EXPECT_NE(line->Received().find("Sorry, but your time has expired!"), std::string::npos);
    SetCommandLine(0, nullptr);
}

}  // namespace
