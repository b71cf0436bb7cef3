// A sysop's terminal smaller than the PC screen: its last row says so, rather than the status rows being
// cut off without a word, and the whole screen comes back once the terminal is large enough.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <string>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

bool SetSysopTerminalSize(DoorProcess& door, int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    return ioctl(door.terminals[1].master, TIOCSWINSZ, &size) == 0;  // the kernel tells the door (SIGWINCH)
}

TEST(SysopScreenSize, SmallerTerminalSaysSoOnItsLastRow) {
    Node node;
    node.Write();
    StartOptions options = node.Options();
    options.line = LineSetup::DeviceAndSysop;
    DoorProcess door;
    ASSERT_TRUE(door.Start(options));
    ASSERT_TRUE(ReachMenu(door));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:", Screen::Sysop)) << door.Describe();
    ASSERT_TRUE(SetSysopTerminalSize(door, 24, 80));
    const std::string notice = " The sysop's screen needs 80 x 25; this terminal is 80 x 24. Enlarge it.";
    EXPECT_TRUE(door.WaitUntil([&] { return door.Row(24, Screen::Sysop) == notice; }, "the size notice"))
        << door.Dump(Screen::Sysop);
    EXPECT_TRUE(door.CellAt(24, 2, Screen::Sysop).reverse);

    ASSERT_TRUE(SetSysopTerminalSize(door, 25, 80));
    EXPECT_TRUE(door.WaitUntil([&] { return door.FullRow(25, Screen::Sysop).find("F10") != std::string::npos ||
                                            door.Row(24, Screen::Sysop).find("ADA CALLER") != std::string::npos; },
                               "the status rows back"))
        << door.Dump(Screen::Sysop);
    EXPECT_EQ(door.Row(24, Screen::Sysop).find("Enlarge"), std::string::npos) << door.Dump(Screen::Sysop);
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0));
}

}  // namespace
}  // namespace e2e
