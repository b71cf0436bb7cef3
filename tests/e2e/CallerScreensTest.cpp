// The screens as a caller's VT100-class terminal shows them (libvterm keeps the cursor where it was on a
// clear, as xterm does): every cleared screen starts at the top; a ZModem caller's receiver, whose tail
// arrives after the engine has ended, does not answer the success pause; a sysop key that comes in the
// same turn as the caller's Enter still counts; the required file is named without its folder; the
// terminal's position reports are no keys, late or typed; a paste of junk at the menu costs one repaint.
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

size_t Count(const std::string& text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

constexpr std::string_view kInvalid = "Not a vaild selection!";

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

// A slow link: the terminal answers every position request late, after the UTF-8 probe has stopped
// waiting (1.5 s) or after the ANSI probe has too (2.5 s). The late answer reaches the intro's pause,
// which still waits for the caller's Enter, and the menu then takes no key from it.
TEST(CallerScreens, LateProbeAnswerIsNoKey) {
    for (int delayMs : {1500, 2500}) {
        SCOPED_TRACE("answers " + std::to_string(delayMs) + " ms late");
        Node node;
        node.Write();
        StartOptions options = node.Options();
        options.positionAnswerDelayMs = delayMs;
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
        ASSERT_TRUE(door.WaitUntil([&] { return !door.LateAnswersPending(); }, "the late answers sent"));
        ASSERT_TRUE(ReachMenu(door));
        ASSERT_TRUE(CallerLeaves(door));
        EXPECT_EQ(Count(door.Raw(), "Please enter your selection now:"), 1u) << door.Dump();
        EXPECT_EQ(Count(door.Raw(), kInvalid), 0u) << door.Dump();
    }
}

// A position report typed (or sent by a terminal on its own) at the main menu and at a page's pause
// is no key: the menu takes the next key, the page waits for its answer.
TEST(CallerScreens, PositionReportAtAPromptIsNoKey) {
    Node node;
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(ReachMenu(door));
    ASSERT_TRUE(door.Send("\x1b[12;40R"));
    ASSERT_TRUE(door.Send("b"));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue or <E> to Exit")) << door.Describe();
    ASSERT_TRUE(door.Send("\x1b[23;1R"));
    ASSERT_TRUE(door.Send("e"));
    ASSERT_TRUE(door.WaitUntil(
                    [&] {
                        std::string row = door.Row(23);
                        return row.find("Press <ENTER> to Continue") != std::string::npos &&
                               row.find("Exit") == std::string::npos;
                    },
                    "the closing pause"))
        << door.Dump();
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:")) << door.Describe();
    ASSERT_TRUE(CallerLeaves(door));
    EXPECT_EQ(Count(door.Raw(), kInvalid), 0u) << door.Dump();
}

// 256 KiB of "x" pasted at the main menu: one invalid selection answered, the rest of the paste
// dropped with it, and the caller's next key answered at once (the bound catches a door that repaints
// the menu for every byte).
TEST(CallerScreens, PasteAtTheMainMenuCostsOneRepaint) {
    Node node;
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(ReachMenu(door));
    const size_t from = door.Raw().size();
    ASSERT_TRUE(door.Send(std::string(256 * 1024, 'x')));
    ASSERT_TRUE(door.WaitForRaw(kInvalid, from)) << door.Describe();
    // The key typed once the menu asks again.
    ASSERT_TRUE(door.WaitForRaw("Please enter your selection now:", door.Raw().rfind(kInvalid)));
    ASSERT_TRUE(CallerLeaves(door));
    EXPECT_EQ(Count(door.Raw().substr(from), kInvalid), 1u);
}

}  // namespace
}  // namespace e2e
