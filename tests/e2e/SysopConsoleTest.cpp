// The sysop's side of a session, end to end: the real trovander with the caller on a line device and the
// sysop at the door's own terminal, both screens read through a terminal emulator. The status rows, the
// sysop keys, chat and shell, the throw-out, carrier loss and the inactivity limit, and the drop file the
// BBS gets back after each.
#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

constexpr const char* kFaketime = "/usr/bin/faketime";
constexpr const char* kJobStatus = "job-status";

struct Setup {
    bool answerAnsi = true;
    const char* clock = "@2026-12-21 10:30:10";
    // Started as a job of a shell with job control, as a BBS may run its doors: the door's process group
    // then has a parent outside it, so a door left in the background is stopped when it touches its
    // terminal (a session leader's group would only get errors). The shell notes in kJobStatus how the
    // job ended: 0, or 128 + the signal that stopped or killed it.
    bool asJob = false;
};

// The door on a line device with the sysop at its terminal. Its clock starts at 10:30:10 and runs at the
// normal rate, so the status rows and the minutes written back are known to the minute.
StartOptions SysopOptions(const Node& node, Setup setup = {}) {
    StartOptions options = node.Options(setup.answerAnsi);
    options.line = LineSetup::DeviceAndSysop;
    options.args.insert(options.args.begin(), TROVANDER_BIN);
    if (setup.asJob)
        options.args.insert(options.args.begin(),
                            {"/bin/sh", "-c", std::string("set -m; \"$@\"; s=$?; echo $s >") + kJobStatus + "; exit $s", "sh"});
    options.args.insert(options.args.begin(), {"-f", setup.clock});
    options.program = kFaketime;
    options.env = {"SHELL=/bin/sh", "PS1=sysop-shell> "};
    return options;
}

// Node 7 (a one-digit node takes two columns of the status row).
void WriteNode7(Node& node) {
    node.doorSys[3] = "7";
    node.Write();
}

// The main menu on both screens.
testing::AssertionResult ReachMenuOnBoth(DoorProcess& door) {
    if (auto r = ReachMenu(door); !r) return r;
    return door.WaitForText("Please enter your selection now:", Screen::Sysop) << door.Describe();
}

std::string Padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

TEST(SysopConsole, StatusRowsShowTheCallerAndHomeTheKeyHelp) {
    Node node;
    WriteNode7(node);
    DoorProcess door;
    ASSERT_TRUE(door.Start(SysopOptions(node)));
    ASSERT_TRUE(ReachMenuOnBoth(door));

    const std::string callerRow24 = Padded(Padded(Padded("7 (38400E) ADA CALLER", 31) + "Trovander v3.5", 70) + " 30", 74) + "10:00 ";
    const std::string callerRow25 =
        Padded(Padded("G (12-20-26)  Sec(17)=20  Times On=42  Up:Dn=3:12", 59) + "HOME=Help", 70) + " 60 10:30 ";
    EXPECT_EQ(door.FullRow(24, Screen::Sysop), callerRow24) << door.Dump(Screen::Sysop);
    EXPECT_EQ(door.FullRow(25, Screen::Sysop), callerRow25);
    Cell node7 = door.CellAt(24, 1, Screen::Sysop), nodePad = door.CellAt(24, 2, Screen::Sysop);
    EXPECT_EQ(node7.fg, 14);
    EXPECT_EQ(node7.bg, 4);
    EXPECT_EQ(nodePad.bg, 4);
    for (int column : {3, 40, 74, 80}) {
        Cell cell = door.CellAt(24, column, Screen::Sysop);
        EXPECT_EQ(cell.fg, 0) << column;
        EXPECT_EQ(cell.bg, 7) << column;
        EXPECT_FALSE(cell.blink) << column;  // no sysop flag for a DOOR.SYS caller
    }
    EXPECT_EQ(door.CellAt(25, 1, Screen::Sysop).bg, 7);
    // The caller never sees the status rows, and the sysop's cursor stands where the caller's does.
    EXPECT_EQ(door.Row(24), "");
    EXPECT_EQ(door.Cursor(Screen::Sysop), door.Cursor());

    ASSERT_TRUE(door.TypeSysopKey(VTERM_KEY_HOME));
    ASSERT_TRUE(door.WaitForText("F10=Chat", Screen::Sysop));
    EXPECT_EQ(door.FullRow(24, Screen::Sysop),
              "7  \u2191 = Add Time     \u2193 = Subtract Time     \u2192 = Add Level     \u2190 = Subtract Level  ");
    EXPECT_EQ(door.FullRow(25, Screen::Sysop),
              "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat ");
    EXPECT_EQ(door.Cursor(Screen::Sysop), door.Cursor());

    // The door's next output puts the caller rows back.
    size_t before = door.Raw().size();
    ASSERT_TRUE(door.Send("x"));
    ASSERT_TRUE(door.WaitForRaw("Not a vaild selection!", before));
    ASSERT_TRUE(door.WaitUntil([&] { return door.FullRow(24, Screen::Sysop) == callerRow24; }, "caller rows back"))
        << door.Dump(Screen::Sysop);
    EXPECT_EQ(door.FullRow(25, Screen::Sysop), callerRow25);

    ASSERT_TRUE(door.WaitForText("Please enter your selection now:"));
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0));
    EXPECT_TRUE(SysopTerminalGivenBack(door));
    ExpectDoorSysBack(node, {{4, "7"}});
}

TEST(SysopConsole, FlagAndTimeKeysReachTheHelpAndTheDropFile) {
    Node node;
    WriteNode7(node);
    DoorProcess door;
    ASSERT_TRUE(door.Start(SysopOptions(node)));
    ASSERT_TRUE(ReachMenuOnBoth(door));

    // Each flag key shows the help with the flag's new state.
    struct Press {
        int key;
        const char* help;
    } presses[] = {
        {3, "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[N]"},
        {4, "  F3=Print[Y]  F4=Page[Y]  F5=Shell  F7=Alarm[N]"},
        {7, "  F3=Print[Y]  F4=Page[Y]  F5=Shell  F7=Alarm[Y]"},
        {4, "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]"},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.help);
        ASSERT_TRUE(door.TypeSysopKey(DoorProcess::FunctionKey(p.key)));
        EXPECT_TRUE(door.WaitUntil([&] { return door.FullRow(25, Screen::Sysop).rfind(p.help, 0) == 0; }, p.help))
            << door.Dump(Screen::Sysop);
    }

    // Up twice: ten minutes more, shown in place of the help.
    ASSERT_TRUE(door.TypeSysopKey(VTERM_KEY_UP));
    ASSERT_TRUE(door.WaitUntil([&] { return door.FullRow(25, Screen::Sysop).substr(59, 14) == "HOME=Help   65"; },
                               "65 minutes left"))
        << door.Dump(Screen::Sysop);
    ASSERT_TRUE(door.TypeSysopKey(VTERM_KEY_UP));
    ASSERT_TRUE(door.WaitUntil([&] { return door.FullRow(25, Screen::Sysop).substr(59, 14) == "HOME=Help   70"; },
                               "70 minutes left"))
        << door.Dump(Screen::Sysop);
    EXPECT_EQ(door.Row(24, Screen::Sysop).substr(0, 10), "7 (38400E)");

    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0));
    ExpectDoorSysBack(node, {{4, "7"}, {7, "Y"}, {8, "N"}, {9, "Y"}, {19, "70"}});
}

TEST(SysopConsole, DumpKeySendsTheCallerBackWithTheFarewell) {
    struct Case {
        const char* name;
        bool ansi;
    } cases[] = {{"caller with ANSI", true}, {"caller without ANSI", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        WriteNode7(node);
        DoorProcess door;
        ASSERT_TRUE(door.Start(SysopOptions(node, {.answerAnsi = c.ansi})));
        ASSERT_TRUE(ReachMenuOnBoth(door));
        ASSERT_TRUE(door.TypeSysopKey(DoorProcess::FunctionKey(8)));
        EXPECT_TRUE(door.ExitsWith(0));
        if (c.ansi) {
            // Centred by the door's positioning: 29 and 37 characters start in columns 25 and 21.
            EXPECT_EQ(door.Row(17), std::string(24, ' ') + "Thank you for using Trovander") << door.Dump();
            EXPECT_EQ(door.CellAt(17, 25).fg, 14);
            EXPECT_EQ(door.CellAt(17, 45).fg, 12);
            EXPECT_EQ(door.Row(19), std::string(20, ' ') + "Please wait while Sample BBS reloads.");
            EXPECT_EQ(door.CellAt(19, 21).fg, 11);
            EXPECT_EQ(door.CellAt(19, 39).fg, 13);
        } else {
            // Centred with blanks, measured on the upper-cased plain lines, halves to the even neighbour.
            std::string raw = door.Raw();
            std::string farewell = "\r\n" + std::string(26, ' ') + "Thank you for using Trovander\r\n\r\n" +
                                   std::string(22, ' ') + "Please wait while Sample BBS reloads. \r\n";
            ASSERT_GE(raw.size(), farewell.size());
            EXPECT_EQ(raw.substr(raw.size() - farewell.size()), farewell) << Escaped(raw.substr(raw.size() - 200));
        }
        EXPECT_TRUE(SysopTerminalGivenBack(door));
        ExpectDoorSysBack(node, {{4, "7"}});
    }
}

TEST(SysopConsole, ChatShowsBothSidesOnBothScreens) {
    Node node;
    WriteNode7(node);
    DoorProcess door;
    ASSERT_TRUE(door.Start(SysopOptions(node)));
    ASSERT_TRUE(ReachMenuOnBoth(door));

    ASSERT_TRUE(door.TypeSysopKey(DoorProcess::FunctionKey(10)));
    ASSERT_TRUE(door.WaitForText("Sysop CHAT active at 10:30")) << door.Describe();
    EXPECT_EQ(door.Row(1), "Sysop CHAT active at 10:30");
    EXPECT_EQ(door.Row(1, Screen::Sysop), "Sysop CHAT active at 10:30");
    EXPECT_EQ(door.Row(16), "");  // the menu is gone

    ASSERT_TRUE(door.TypeSysop("Hello from the sysop\r"));
    ASSERT_TRUE(door.WaitForText("Hello from the sysop"));
    // The caller's Esc neither ends the chat nor enters the line.
    ASSERT_TRUE(door.Send("\x1bHi from the caller\r"));
    ASSERT_TRUE(door.WaitForText("Hi from the caller", Screen::Sysop));
    ASSERT_TRUE(door.Send("still here\r"));
    ASSERT_TRUE(door.WaitForText("still here", Screen::Sysop));
    ASSERT_TRUE(door.WaitForText("still here"));  // the caller's echo may come a moment after the sysop's
    for (Screen screen : {Screen::Caller, Screen::Sysop}) {
        EXPECT_EQ(door.Row(3, screen), "Hello from the sysop") << door.Dump(screen);
        EXPECT_EQ(door.Row(4, screen), "Hi from the caller");
        EXPECT_EQ(door.Row(5, screen), "still here");
        EXPECT_EQ(door.CellAt(3, 1, screen).fg, 10);
        EXPECT_EQ(door.CellAt(4, 1, screen).fg, 10);
    }
    EXPECT_EQ(door.Row(24, Screen::Sysop).substr(0, 10), "7 (38400E)");

    // The sysop's Esc ends it at once, half a line typed.
    ASSERT_TRUE(door.TypeSysop("half a"));
    ASSERT_TRUE(door.WaitForText("half a"));
    ASSERT_TRUE(door.TypeSysop("\x1b"));
    ASSERT_TRUE(door.WaitForText("Sysop CHAT ended at 10:30")) << door.Describe();
    EXPECT_EQ(door.Row(8), "Sysop CHAT ended at 10:30");
    ASSERT_TRUE(door.WaitForText("Sysop CHAT ended at 10:30", Screen::Sysop));

    // Back in the menu's call, which takes the caller's next key.
    ASSERT_TRUE(door.Send("c"));
    ASSERT_TRUE(door.WaitForText("The Fenwold BBS is the world's exclusive home of Trovander")) << door.Describe();
    EXPECT_TRUE(door.ExitsWith(0));
    EXPECT_TRUE(SysopTerminalGivenBack(door));
    ExpectDoorSysBack(node, {{4, "7"}});
}

TEST(SysopConsole, ShellRunsOnTheSysopTerminalWhileTheCallerWaits) {
    // A shell with job control takes the terminal's foreground; one that is killed cannot give it back,
    // and the door must take it back itself.
    struct Case {
        const char* name;
        const char* leave;
    } cases[] = {{"the sysop types exit", "exit\r"}, {"the shell is killed", "kill -9 $$\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        WriteNode7(node);
        DoorProcess door;
        ASSERT_TRUE(door.Start(SysopOptions(node, {.asJob = true})));
        ASSERT_TRUE(ReachMenuOnBoth(door));

        ASSERT_TRUE(door.TypeSysopKey(DoorProcess::FunctionKey(5)));
        ASSERT_TRUE(door.WaitForText("Sysop has exited to DOS ...")) << door.Describe();
        EXPECT_EQ(door.CellAt(17, 1).fg, 12);
        // The shell has the terminal in its ordinary modes: what the sysop types is echoed, lines are lines.
        ASSERT_TRUE(door.WaitForText("sysop-shell> ", Screen::Sysop)) << door.Describe();
        ASSERT_TRUE(door.TypeSysop("echo the shell says $((6 * 7))\r"));
        ASSERT_TRUE(door.WaitForText("the shell says 42", Screen::Sysop)) << door.Describe();
        EXPECT_TRUE(door.WaitForText("echo the shell says $((6 * 7))", Screen::Sysop));
        EXPECT_EQ(door.Raw().find("shell says"), std::string::npos);
        ASSERT_TRUE(door.TypeSysop(c.leave));

        ASSERT_TRUE(door.WaitForText("Press ENTER to continue")) << door.Describe();
        EXPECT_EQ(door.Row(3), std::string(24, ' ') + "I'm back. Thanks for waiting!");
        EXPECT_EQ(door.CellAt(3, 25).fg, 11);
        EXPECT_EQ(door.Row(5), std::string(27, ' ') + "Press ENTER to continue");
        // The sysop's screen is the door's again, with its status rows, and the keyboard is the door's.
        ASSERT_TRUE(door.WaitForText("Press ENTER to continue", Screen::Sysop)) << door.Dump(Screen::Sysop);
        EXPECT_EQ(door.Row(3, Screen::Sysop), door.Row(3));
        EXPECT_EQ(door.Row(24, Screen::Sysop).substr(0, 10), "7 (38400E)");
        EXPECT_EQ(door.Row(1, Screen::Sysop), "");
        ASSERT_TRUE(door.TypeSysopKey(VTERM_KEY_HOME));
        EXPECT_TRUE(door.WaitForText("F10=Chat", Screen::Sysop)) << door.Describe();

        // The menu's call goes on reading.
        ASSERT_TRUE(door.Send("c"));
        EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
        EXPECT_TRUE(door.NoStrayProcess());
        EXPECT_EQ(ReadFile(node.Path(kJobStatus)), "0\n");
        EXPECT_TRUE(SysopTerminalGivenBack(door));
        ExpectDoorSysBack(node, {{4, "7"}});
    }
}

// The BBS's hang-up signal. Under faketime the door is faketime's child, so it is signalled directly.
void SignalDoor(DoorProcess& door, int sig) {
    for (pid_t p : door.SessionProcesses())
        if (ReadFile("/proc/" + std::to_string(p) + "/comm") == "trovander\n") kill(p, sig);
}

TEST(SysopConsole, CarrierLossEndsTheDoorAndWritesTheDropFileBack) {
    struct Case {
        const char* name;
        bool longFile;
        bool inShell;
        std::function<void(DoorProcess&)> lose;
    } cases[] = {
        {"line closed at the menu", false, false, [](DoorProcess& d) { d.HangUp(); }},
        {"line closed while paging a long help file", true, false, [](DoorProcess& d) { d.HangUp(); }},
        {"SIGTERM at the menu", false, false, [](DoorProcess& d) { SignalDoor(d, SIGTERM); }},
        // The shell dies of the signal passed on to it, without giving the terminal's foreground back.
        {"SIGHUP while the sysop is in the shell", false, true, [](DoorProcess& d) { SignalDoor(d, SIGHUP); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        WriteNode7(node);
        if (c.longFile) {
            std::string help;
            for (int n = 1; n <= 5000; ++n) help += "Long help line " + std::to_string(n) + "\r\n";
            WriteFile(node.Path("helpfile.txt"), help);
        }
        DoorProcess door;
        ASSERT_TRUE(door.Start(SysopOptions(node, {.asJob = c.inShell})));
        ASSERT_TRUE(ReachMenuOnBoth(door));
        if (c.longFile) {
            ASSERT_TRUE(door.Send("b"));
            ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue or <E> to Exit")) << door.Describe();
            ASSERT_TRUE(door.Send("\r"));
            ASSERT_TRUE(door.WaitForText("Long help line 42"));
            // Pages keep coming while the line goes down.
            ASSERT_TRUE(door.Send(std::string(60, '\r')));
        }
        if (c.inShell) {
            ASSERT_TRUE(door.TypeSysopKey(DoorProcess::FunctionKey(5)));
            ASSERT_TRUE(door.WaitForText("sysop-shell> ", Screen::Sysop)) << door.Describe();
        }
        c.lose(door);
        EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
        EXPECT_TRUE(door.WaitSessionEnd());
        EXPECT_TRUE(door.NoStrayProcess());
        if (c.inShell) {
            EXPECT_EQ(ReadFile(node.Path(kJobStatus)), "0\n");  // never stopped on the way
        }
        // The note stands on the sysop's screen until the terminal is given back.
        std::string sysop = door.Raw(Screen::Sysop);
        size_t note = sysop.rfind("Carrier lost ...");
        ASSERT_NE(note, std::string::npos) << Escaped(sysop.substr(sysop.size() - std::min<size_t>(sysop.size(), 400)));
        EXPECT_NE(sysop.find("Loading Sample BBS", note), std::string::npos);
        if (c.longFile) {
            EXPECT_EQ(door.Raw().find("Long help line 5000"), std::string::npos);  // it ended mid-file
        }
        EXPECT_TRUE(SysopTerminalGivenBack(door));
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
        ExpectDoorSysBack(node, {{4, "7"}});
    }
}

// The sysop's Down key takes five minutes at a time; at none left the caller is sent back at once.
TEST(SysopConsole, TimeTakenAwayEndsTheSession) {
    Node node;
    WriteNode7(node);
    DoorProcess door;
    ASSERT_TRUE(door.Start(SysopOptions(node)));
    ASSERT_TRUE(ReachMenuOnBoth(door));
    for (int press = 1; press <= 11; ++press) ASSERT_TRUE(door.TypeSysopKey(VTERM_KEY_DOWN));
    ASSERT_TRUE(door.WaitUntil([&] { return door.FullRow(25, Screen::Sysop).substr(69, 4) == "   5"; }, "5 minutes left"))
        << door.Dump(Screen::Sysop);
    EXPECT_EQ(door.Raw().find("expired"), std::string::npos);
    ASSERT_TRUE(door.TypeSysopKey(VTERM_KEY_DOWN));
    ASSERT_TRUE(door.WaitForText("Sorry, but your time has expired!")) << door.Describe();
    EXPECT_TRUE(door.ExitsWith(0));
    EXPECT_NE(door.Raw().find("Sorry, but your time has expired!\x1b[0m\a"), std::string::npos);
    EXPECT_EQ(door.Row(19), std::string(24, ' ') + "Thank you for using Trovander") << door.Dump();
    ExpectDoorSysBack(node, {{4, "7"}, {19, "0"}});
}

// The sleeps the door has woken from (or is in): its threads' voluntary context switches.
long DoorSleeps(DoorProcess& door) {
    long sleeps = 0;
    for (pid_t p : door.SessionProcesses()) {
        const std::string proc = "/proc/" + std::to_string(p);
        if (ReadFile(proc + "/comm") != "trovander\n") continue;
        for (const auto& task : std::filesystem::directory_iterator(proc + "/task")) {
            const std::string status = ReadFile(task.path().string() + "/status");
            const size_t at = status.find("voluntary_ctxt_switches:");
            if (at != std::string::npos) sleeps += std::atol(status.c_str() + at + 24);
        }
    }
    return sleeps;
}

// Idle at the menu, the door sleeps until its status clock of hours and minutes next changes, and
// shows the new minute then; it does not wake every second on the way.
TEST(SysopConsole, StatusClockMovesToTheNextMinuteWhileTheDoorSleeps) {
    Node node;
    WriteNode7(node);
    DoorProcess door;
    ASSERT_TRUE(door.Start(SysopOptions(node, {.clock = "@2026-12-21 10:30:55"})));
    ASSERT_TRUE(ReachMenuOnBoth(door));
    auto clockShown = [&] { return door.FullRow(25, Screen::Sysop).substr(74, 5); };
    ASSERT_EQ(clockShown(), "10:30") << door.Dump(Screen::Sysop);
    EXPECT_EQ(door.FullRow(25, Screen::Sysop).substr(59, 14), "HOME=Help   60");
    const long asleep = DoorSleeps(door);
    ASSERT_TRUE(door.WaitUntil([&] { return clockShown() == "10:31"; }, "the clock at 10:31")) << door.Dump(Screen::Sysop);
    // One wake-up at the minute (two if the door had not gone to sleep yet when it was first looked at).
    EXPECT_LE(DoorSleeps(door) - asleep, 2);
    EXPECT_EQ(door.FullRow(25, Screen::Sysop).substr(59, 14), "HOME=Help   59");  // the time left with it
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0));
}

// Under a clock sixty times as fast, the intro's pause waits out the limit in seconds. On the way the
// door re-checks its line (looked at where it stands at 50 and 110 seconds idle) and keeps the caller.
TEST(SysopConsole, IdleCallerIsTimedOutAfterFiveMinutes) {
    Node node;
    WriteNode7(node);
    DoorProcess door;
    ASSERT_TRUE(door.Start(SysopOptions(node, {.clock = "@2026-12-21 10:30:00 x60"})));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
    ASSERT_TRUE(door.WaitForText("Keyboard timeout after 5.0 minutes . . .", Screen::Caller, 60)) << door.Describe();
    EXPECT_TRUE(door.ExitsWith(0, 30)) << door.Describe();
    EXPECT_TRUE(door.WaitSessionEnd());
    std::string raw = door.Raw();
    size_t timeout = raw.find("Keyboard timeout after 5.0 minutes . . .");
    ASSERT_NE(timeout, std::string::npos);
    EXPECT_EQ(raw.substr(timeout + 40, 5), "\x1b[0m\a");  // with the bell
    EXPECT_NE(raw.find("Thank you for using", timeout), std::string::npos);
    // Five minutes of the caller's hour went by in the door.
    ExpectDoorSysBack(node, {{4, "7"}, {19, "55"}});
    EXPECT_TRUE(SysopTerminalGivenBack(door));
}

}  // namespace
}  // namespace e2e
