// A fresh session with a caller on a test line, ANSI and colour on, a headless local screen and a fake
// clock at 10:44:05 on 12-21-1992.
#pragma once

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "TestLine.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminal.h"
#include "session/DoorSession.h"

struct SessionFixture : ::testing::Test {
    FakeClockScope clock;
    TestLine* line = nullptr;

    void SetUp() override {
        ResetSession();
        ResetLocalScreen();
        LocalSetWindow(1, 23);
        session.ansiOn = session.colorOn = session.localDisplay = -1;
        session.localOnly = 0;
        session.cursorRow = session.cursorColumn = 1;
        session.lineEndText = "\r\n";
        session.minutesGiven = session.minutesLeft = 60;
        session.startMinute = session.logonMinute = int16_t(10 * 60 + 44);
        while (!ReadLocalKey().empty()) {
        }
        line = new TestLine;
    }
    void TearDown() override { delete line; }
};
