// The screens as a caller's VT100-class terminal shows them (libvterm keeps the cursor where it was on a
// clear, as xterm does): every cleared screen starts at the top; a ZModem caller's receiver, whose tail
// arrives after the engine has ended, does not answer the success pause; a sysop key that comes in the
// same turn as the caller's Enter still counts; the required file is named without its folder; the
// terminal's position reports are no keys, late or typed; a paste of junk at a menu costs one repaint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "Node.h"
#include "Receiver.h"

namespace e2e {
namespace {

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

// 256 KiB of junk pasted at each menu that answers a wrong key by drawing a menu again: one answer, the
// rest of the paste dropped with it, and the caller's next key answered at once (the bound catches a
// door that draws a menu for every byte). The confirmation's wrong key is its "abort": the main menu.
TEST(CallerScreens, PasteAtAMenuCostsOneRepaint) {
    struct Step {
        const char* keys;
        const char* thenShown;  // on the caller's screen
    };
    const Step toProtocols[] = {{"a", "Press <ENTER> to Continue"}, {"\r", "Please enter the letter of your choice now:"}};
    struct Case {
        const char* what;
        std::vector<Step> reach;
        char junk;              // a wrong key there ("x" chooses XModem at the protocol menu)
        const char* repainted;  // what each answer to a wrong key draws once
        const char* asksAgain;
        std::vector<Step> leave;  // back to the main menu's question
    } cases[] = {
        {"main menu", {}, 'x', "Not a vaild selection!", "Please enter your selection now:", {}},
        {"protocol menu",
         {toProtocols[0], toProtocols[1]},
         'q',
         "You have the option of choosing",
         "Please enter the letter of your choice now:",
         {{"z", "to BEGIN the transfer"}, {"n", "Please enter your selection now:"}}},
        {"confirmation",
         {toProtocols[0], toProtocols[1], {"z", "to BEGIN the transfer"}},
         'x',
         "Welcome to the Trovander Door!",
         "Please enter your selection now:",
         {}},
    };
    auto take = [](DoorProcess& door, const Step& step) {
        if (auto sent = door.Send(step.keys); !sent) return sent;
        return door.WaitForText(step.thenShown) << door.Describe();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        node.Write();
        DoorProcess door;
        ASSERT_TRUE(door.Start(node.Options()));
        ASSERT_TRUE(ReachMenu(door));
        for (const Step& step : c.reach) ASSERT_TRUE(take(door, step));
        const size_t from = door.Raw().size();
        ASSERT_TRUE(door.Send(std::string(kPasteBytes, c.junk)));
        ASSERT_TRUE(door.WaitForRaw(c.repainted, from)) << door.Describe();
        // The key typed once the menu asks again.
        ASSERT_TRUE(door.WaitForRaw(c.asksAgain, door.Raw().rfind(c.repainted))) << door.Describe();
        for (const Step& step : c.leave) ASSERT_TRUE(take(door, step));
        ASSERT_TRUE(CallerLeaves(door));
        const std::string after = door.Raw().substr(from);
        EXPECT_EQ(Count(after, c.repainted), 1u);
        if (std::string_view(c.repainted) != kInvalid) {
            EXPECT_EQ(Count(after, kInvalid), 0u);
        }
    }
}

}  // namespace
}  // namespace e2e
