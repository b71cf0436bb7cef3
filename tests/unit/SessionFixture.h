// A fresh session with a caller on a test line, ANSI and colour on, a headless local screen and a fake
// clock at 10:44:05 on 12-21-1992.
#pragma once

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "TestLine.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminal.h"
#include "serial/CallerCharset.h"
#include "session/DoorSession.h"
#include "terminal/TerminalState.h"

struct SessionFixture : ::testing::Test {
    FakeClockScope clock;
    TestLine* line = nullptr;

    void SetUp() override {
        ResetSession();
        SetCallerCharset(kCharsetCp437);
        ResetLocalScreen();
        LocalSetWindow(1, 23);
        session.dropFile.ansiOn = session.dropFile.colorOn = session.dropFile.localDisplay = true;
        session.dropFile.localOnly = false;
        terminal.cursorRow = terminal.cursorColumn = 1;
        session.dropFile.minutesGiven = session.time.minutesLeft = 60;
        session.time.startMinute = session.dropFile.logonMinute = int16_t(10 * 60 + 44);
        while (!ReadLocalKey().empty()) {
        }
        line = new TestLine;
    }
    void TearDown() override { delete line; }
};
