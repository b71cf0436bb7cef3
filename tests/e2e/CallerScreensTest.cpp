// The screens as a caller's VT100-class terminal shows them (libvterm keeps the cursor where it was on a
// clear, as xterm does): every cleared screen starts at the top; a ZModem caller's receiver, whose tail
// arrives after the engine has ended, does not answer the success pause; a sysop key that comes in the
// same turn as the caller's Enter still counts; the required file is named without its folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "Harness.h"
#include "Node.h"
#include "Receiver.h"

namespace e2e {
namespace {

StartOptions DeviceOptions(const Node& node) {
    StartOptions options = node.Options();
    options.line = LineSetup::DeviceAndSysop;
    return options;
}

// The help page comes after the menu, whose question leaves the cursor at row 10: it starts at the top
// all the same: a page of the file from row 1, the pause below it.
TEST(CallerScreens, ClearedScreenStartsAtTheTop) {
    Node node;
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(ReachMenu(door));
    ASSERT_TRUE(door.Send("b"));
    ASSERT_TRUE(door.WaitForText("Help line 1")) << door.Describe();
    ASSERT_TRUE(door.WaitUntil([&] { return door.Row(23).find("Press <ENTER>") != std::string::npos; }, "the page's pause"))
        << door.Dump();
    EXPECT_EQ(door.Row(1), "Help line 1") << door.Dump();
    EXPECT_EQ(door.Row(20), "Help line 20") << door.Dump();
    door.HangUp();
    EXPECT_TRUE(door.WaitSessionEnd());
}

// Up on the sysop's keyboard, again 0.2 s later, and the caller's Enter right behind the second: the
// key read in the turn that ends on the Enter is kept for the next turn, so both count.
TEST(CallerScreens, SysopKeyInTheSameTurnAsTheCallersEnterCounts) {
    Node node;
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(DeviceOptions(node)));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue", Screen::Sysop)) << door.Describe();
    ASSERT_TRUE(door.TypeSysopKey(VTERM_KEY_UP));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(door.TypeSysopKey(VTERM_KEY_UP));
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:")) << door.Describe();
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    std::vector<std::string> lines = CrLfLines(ReadFile(node.Path("DOOR.SYS")));
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_TRUE(lines[18] == "70" || lines[18] == "69") << "minutes left " << lines[18];
}

}  // namespace
}  // namespace e2e
