// The tick-counted wait on a fake clock, and the local key that may end it.
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "base/Keys.h"
#include "console/LocalKeyboard.h"
#include "console/LocalScreen.h"
#include "console/SysopWait.h"

namespace {

struct SysopWaitTest : ::testing::Test {
    void SetUp() override { ResetLocalScreen(); }
    void TearDown() override {
        ResetLocalScreen();
        while (!ReadLocalKey().empty()) {
        }
    }
};

TEST_F(SysopWaitTest, WaitSecondsCountsEighteenTicksAUnit) {
    FakeClockScope fake;
    WaitSeconds(0);
    EXPECT_EQ(fake.clock.ms, 0);
    WaitSeconds(2);
    EXPECT_EQ(fake.clock.ms, 1978);  // 36 ticks of 1/18.2 s
    fake.clock.ms = 0;
    WaitSeconds(4);
    EXPECT_EQ(fake.clock.ms, 3956);
}

TEST_F(SysopWaitTest, WaitSecondsEndsOnALocalKeyOnlyWhenAsked) {
    FakeClockScope fake;
    PushLocalKey("a");
    WaitSeconds(2);
    EXPECT_EQ(fake.clock.ms, 1978);
    EXPECT_EQ(ReadLocalKey(), "a");  // an ordinary wait leaves the key for the input

    fake.clock.ms = 0;
    PushLocalKey(KeyText(PcKey::kF3));
    PushLocalKey("b");
    WaitSeconds(2, true);
    EXPECT_EQ(fake.clock.ms, 0);
    EXPECT_EQ(ReadLocalKey(), "b");  // the first key was consumed by the wait
    EXPECT_EQ(ReadLocalKey(), "");
}

}  // namespace
