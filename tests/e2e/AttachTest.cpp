// The sysop's console attached to a running session, end to end: the real trovander with its caller on
// stdio, and `trovander --attach NODE` on a second pty as the sysop's login terminal. Both screens are
// read through a terminal emulator; the attached one switches screens as an xterm does.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kSocketName = "trovd.sock";

// The door for node 7 with its caller on stdio; its clock starts at 10:30:10 and runs at the normal
// rate, so the status rows are known to the minute. The shell F5 starts is /bin/sh with a known prompt.
// Without the fixed clock the door is started itself, so that its own exit is seen after a hang-up
// (which ends faketime first).
StartOptions DoorOptions(Node& node, bool fixedClock = true) {
    node.doorSys[3] = "7";
    node.Write();
    StartOptions options = fixedClock ? UnderFaketime(node.Options()) : node.Options();
    options.env = {"SHELL=/bin/sh", "PS1=sysop-shell> "};
    return options;
}

// `trovander --attach` on a terminal of its own, started in another folder than the node's;
// `runAs` comes before it on its command line (setpriv and its options).
StartOptions AttachOptions(const Node& node, std::vector<std::string> runAs = {},
                           const std::string& program = TROVANDER_BIN) {
    StartOptions options;
    runAs.insert(runAs.end(), {program, "--attach", node.dir.path});
    options.program = runAs[0];
    options.args.assign(runAs.begin() + 1, runAs.end());
    options.folder = "/";
    options.line = LineSetup::Console;
    return options;
}

testing::AssertionResult Attach(DoorProcess& console, const Node& node, std::string_view shown) {
    if (auto r = console.Start(AttachOptions(node)); !r) return r;
    return console.WaitForText(shown, Screen::Sysop) << console.Describe();
}

// The attaching client's last line, on the terminal it returned to (a long one wraps onto the next
// rows), and its exit code.
testing::AssertionResult ReturnsWith(DoorProcess& console, const std::string& line, int code) {
    auto shown = [&] {
        std::string text;
        for (int row = 1; row <= kRows; ++row) text += console.FullRow(row, Screen::Sysop);
        return text.find(line) != std::string::npos;
    };
    if (auto r = console.WaitUntil(shown, line); !r) return r << console.Describe();
    return console.ExitsWith(code);
}

std::string Padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// The door started on the node, up to its intro's pause on the caller's screen.
testing::AssertionResult StartAtTheIntro(DoorProcess& door, Node& node) {
    if (!door.Start(DoorOptions(node))) return testing::AssertionFailure() << "the door did not start";
    if (testing::AssertionResult seen = door.WaitForText("Press <ENTER> to Continue"); !seen) return seen << door.Describe();
    return testing::AssertionSuccess();
}

const std::string kCallerRow24 =
    Padded(Padded(Padded("7 (38400E) ADA CALLER", 31) + "Trovander v3.5", 70) + " 30", 74) + "10:00 ";
const std::string kEnded = "trovander: the session on node 7 has ended";

TEST(AttachedConsole, ShowsTheScreenAndTakesEverySysopKeyUntilDetached) {
    Node node;
    DoorProcess door;
    ASSERT_TRUE(StartAtTheIntro(door, node));

    // The intro as it stands, and the status rows field by field.
    DoorProcess console;
    ASSERT_TRUE(Attach(console, node, "Press <ENTER> to Continue"));
    // The first draw reaches the attached terminal in more than one write, the status rows and the
    // cursor last, and the status clock is drawn again once the console is there: wait for all of it.
    const std::string row25 =
        Padded(Padded("G (12-20-26)  Sec(17)=20  Times On=42  Up:Dn=3:12", 59) + "HOME=Help", 70) + " 60 10:30 ";
    auto drawn = [&] {
        for (int row = 1; row <= 23; ++row)
            if (console.Row(row, Screen::Sysop) != door.Row(row)) return false;
        return console.FullRow(24, Screen::Sysop) == kCallerRow24 && console.FullRow(25, Screen::Sysop) == row25 &&
               console.Cursor(Screen::Sysop) == door.Cursor();
    };
    EXPECT_TRUE(console.WaitUntil(drawn, "the intro and the status rows")) << console.Dump(Screen::Sysop);
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(console.Row(row, Screen::Sysop), door.Row(row)) << row;
    EXPECT_EQ(console.FullRow(24, Screen::Sysop), kCallerRow24);
    EXPECT_EQ(console.FullRow(25, Screen::Sysop), row25);
    EXPECT_EQ(console.CellAt(24, 1, Screen::Sysop).fg, 14);
    EXPECT_EQ(console.CellAt(24, 1, Screen::Sysop).bg, 4);
    EXPECT_EQ(console.CellAt(24, 40, Screen::Sysop).bg, 7);
    EXPECT_EQ(console.Cursor(Screen::Sysop), door.Cursor());

    // Then it follows live.
    ASSERT_TRUE(ReachMenu(door));
    ASSERT_TRUE(console.WaitForText("Please enter your selection now:", Screen::Sysop));
    ASSERT_TRUE(console.TypeSysopKey(VTERM_KEY_HOME));
    ASSERT_TRUE(console.WaitForText("F10=Chat", Screen::Sysop)) << console.Dump(Screen::Sysop);
    for (int press : {1, 2}) {
        ASSERT_TRUE(console.TypeSysopKey(VTERM_KEY_UP));
        std::string left = "HOME=Help   " + std::to_string(60 + 5 * press);
        ASSERT_TRUE(console.WaitUntil([&] { return console.FullRow(25, Screen::Sysop).substr(59, 14) == left; }, left))
            << console.Dump(Screen::Sysop);
    }

    // Chat: the sysop types on the attached terminal; both sides on both screens.
    ASSERT_TRUE(console.TypeSysopKey(DoorProcess::FunctionKey(10)));
    ASSERT_TRUE(door.WaitForText("Sysop CHAT active at 10:30")) << door.Describe();
    ASSERT_TRUE(console.TypeSysop("Hello from the sysop\r"));
    ASSERT_TRUE(door.WaitForText("Hello from the sysop"));
    // A caller's byte read in the same turn as a sysop's key is lost to it: the caller types once the
    // sysop's Enter has ended the line, which puts the cursor on the next row.
    ASSERT_TRUE(door.WaitUntil([&] { return door.Cursor() == Position{4, 1}; }, "the sysop's line ended"))
        << door.Dump();
    ASSERT_TRUE(door.Send("Hi from the caller\r"));
    // The sysop's screen is drawn before the echo goes to the caller: wait for both.
    ASSERT_TRUE(console.WaitForText("Hi from the caller", Screen::Sysop));
    ASSERT_TRUE(door.WaitForText("Hi from the caller"));
    EXPECT_EQ(console.Row(1, Screen::Sysop), "Sysop CHAT active at 10:30");
    for (int row : {3, 4}) EXPECT_EQ(console.Row(row, Screen::Sysop), door.Row(row)) << row;
    EXPECT_EQ(door.Row(4), "Hi from the caller");
    ASSERT_TRUE(console.TypeSysop("\x1b"));
    ASSERT_TRUE(console.WaitForText("Sysop CHAT ended at 10:30", Screen::Sysop)) << console.Dump(Screen::Sysop);

    // Ctrl-] gives the terminal back, as it was, and the caller goes on.
    ASSERT_TRUE(console.TypeSysop("\x1d"));
    EXPECT_TRUE(ReturnsWith(console, "trovander: detached from node 7; the session goes on", 0));
    EXPECT_TRUE(SysopTerminalGivenBack(console));
    EXPECT_EQ(console.Raw(Screen::Sysop).find("Hello from the sysop", console.Raw(Screen::Sysop).rfind("\x1b[?1049l")),
              std::string::npos);  // back on its own screen
    size_t before = door.Raw().size();
    ASSERT_TRUE(door.Send("x"));
    ASSERT_TRUE(door.WaitForRaw("Not a vaild selection!", before)) << door.Describe();
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:"));

    // A second console sees the screen as it stands now, and ends the session with F8.
    // The menu again after the refusal, at the top of the cleared screen.
    DoorProcess again;
    ASSERT_TRUE(Attach(again, node, "Please enter your selection now:"));
    EXPECT_EQ(again.Row(1, Screen::Sysop), "                     Trovander Main Menu Selections:")
        << again.Dump(Screen::Sysop);
    EXPECT_EQ(again.Row(10, Screen::Sysop), "                    Please enter your selection now:");
    ASSERT_TRUE(again.WaitUntil(
        [&] {
            return again.FullRow(24, Screen::Sysop) == kCallerRow24 &&
                   again.FullRow(25, Screen::Sysop).substr(59, 14) == "HOME=Help   70";
        },
        "status rows"))
        << again.Dump(Screen::Sysop);
    EXPECT_EQ(again.FullRow(25, Screen::Sysop).substr(59, 14), "HOME=Help   70");
    ASSERT_TRUE(again.TypeSysopKey(DoorProcess::FunctionKey(8)));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    EXPECT_TRUE(door.WaitForText("Thank you for using Trovander"));
    EXPECT_NE(again.Raw(Screen::Sysop).find("Thank you for using"), std::string::npos);
    EXPECT_TRUE(ReturnsWith(again, kEnded, 0));
    ExpectDoorSysBack(node, {{4, "7"}, {19, "70"}});
    EXPECT_FALSE(PathExists(node.Path(kSocketName)));
}

// F5's shell runs on the attached terminal, with no controlling terminal: nothing it runs can reach the
// caller's line through /dev/tty.
TEST(AttachedConsole, ShellRunsOnTheAttachedTerminal) {
    Node node;
    DoorProcess door;
    ASSERT_TRUE(door.Start(DoorOptions(node)));
    ASSERT_TRUE(ReachMenu(door));
    DoorProcess console;
    ASSERT_TRUE(Attach(console, node, "Please enter your selection now:"));

    ASSERT_TRUE(console.TypeSysopKey(DoorProcess::FunctionKey(5)));
    ASSERT_TRUE(door.WaitForText("Sysop has exited to DOS ...")) << door.Describe();
    ASSERT_TRUE(console.WaitForText("sysop-shell> ", Screen::Sysop)) << console.Describe();
    ASSERT_TRUE(console.TypeSysop("echo the shell says $((6 * 7)); echo x >/dev/tty || echo no tty here\r"));
    ASSERT_TRUE(console.WaitForText("the shell says 42", Screen::Sysop)) << console.Describe();
    ASSERT_TRUE(console.WaitForText("no tty here", Screen::Sysop)) << console.Describe();
    ASSERT_TRUE(console.TypeSysop("exit\r"));
    ASSERT_TRUE(door.WaitForText("Press ENTER to continue")) << door.Describe();
    EXPECT_EQ(door.Raw().find("shell says"), std::string::npos);
    ASSERT_TRUE(console.WaitForText("Press ENTER to continue", Screen::Sysop)) << console.Dump(Screen::Sysop);
    EXPECT_EQ(console.Row(24, Screen::Sysop).substr(0, 10), "7 (38400E)");

    // The door's keyboard again.
    ASSERT_TRUE(console.TypeSysopKey(VTERM_KEY_HOME));
    EXPECT_TRUE(console.WaitForText("F10=Chat", Screen::Sysop)) << console.Dump(Screen::Sysop);
    // Enter is the menu's (empty, so wrong) answer; the key typed behind it is dropped, the one typed at
    // the question asked again is taken.
    const size_t from = door.Raw().size();
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForRaw("Please enter your selection now:", from)) << door.Describe();
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    EXPECT_TRUE(ReturnsWith(console, kEnded, 0));
}

// One console at a time; a console whose terminal goes away is a detach, and the door goes on.
TEST(AttachedConsole, SecondConsoleIsRefusedAndAVanishedOneDetaches) {
    Node node;
    DoorProcess door;
    ASSERT_TRUE(StartAtTheIntro(door, node));
    DoorProcess first;
    ASSERT_TRUE(Attach(first, node, "Press <ENTER> to Continue"));

    DoorProcess second;
    ASSERT_TRUE(second.Start(AttachOptions(node)));
    EXPECT_TRUE(ReturnsWith(second, "trovander: cannot attach: another console is attached to node 7", 1));

    // The ssh connection of the first drops: the pty goes, and the client with it. A terminal whose type
    // the door's terminfo does not know is refused then too.
    first.CloseTerminal(Screen::Sysop);
    ExitResult gone = first.WaitExit();
    EXPECT_TRUE(gone.ended) << gone.Describe();
    DoorProcess unknown;
    StartOptions odd = AttachOptions(node);
    odd.env = {"TERM=no-such-terminal"};
    ASSERT_TRUE(unknown.Start(odd));
    EXPECT_TRUE(ReturnsWith(unknown, "trovander: cannot attach: the terminal type \"no-such-terminal\" is unknown here", 1));

    ASSERT_TRUE(ReachMenu(door));

    DoorProcess third;
    ASSERT_TRUE(Attach(third, node, "Please enter your selection now:"));
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    EXPECT_TRUE(ReturnsWith(third, kEnded, 0));
    ExpectDoorSysWrittenBack(node);
    EXPECT_EQ(door.StderrLog(), "");
}

// The socket is 0600, and a peer of another user that reaches it anyway is refused by its credentials.
TEST(AttachedConsole, AnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
    Node node;
    DoorProcess door;
    ASSERT_TRUE(StartAtTheIntro(door, node));
    struct stat st {};
    ASSERT_EQ(lstat(node.Path(kSocketName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    struct Case {
        const char* name;
        bool opened;  // the folder and the socket opened to everyone
        const char* said;
    } cases[] = {
        {"as the door made it", false, "Permission denied"},
        {"opened to everyone", true, "cannot attach: the console of node 7 belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.opened) {
            ASSERT_EQ(chmod(node.dir.path.c_str(), 0755), 0);
            ASSERT_EQ(chmod(node.Path(kSocketName).c_str(), 0666), 0);
        }
        TempDir programs;  // the other user may not reach the build
        DoorProcess stranger;
        ASSERT_TRUE(stranger.Start(AttachOptions(node, {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"},
                                                 ProgramsForAnyUser(programs) + "/trovander")));
        EXPECT_TRUE(ReturnsWith(stranger, c.said, 1));
    }
    ASSERT_TRUE(ReachMenu(door));
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0));
}

// The other way round: a socket another user put in the node folder is not handed the sysop's terminal.
TEST(AttachedConsole, SocketOfAnotherUserIsNotGivenTheTerminal) {
    if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
    Node node;
    ASSERT_EQ(chmod(node.dir.path.c_str(), 0777), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = node.Path(kSocketName);
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    pid_t impostor = fork();
    ASSERT_GE(impostor, 0);
    if (impostor == 0) {
        // Only async-signal-safe calls: listen as nobody, and never accept.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(1);
        int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) _exit(1);
        for (;;) pause();
    }
    for (int i = 0; i < 500 && !PathExists(path); ++i) usleep(10000);
    DoorProcess console;
    ASSERT_TRUE(console.Start(AttachOptions(node)));
    EXPECT_TRUE(ReturnsWith(
        console, "cannot attach to " + node.dir.path + ": its socket belongs to neither you nor the folder's owner", 1));
    kill(impostor, SIGKILL);
    waitpid(impostor, nullptr, 0);
}

// A door killed outright leaves its socket behind; attaching to it says no session runs, and the next
// session replaces it.
TEST(AttachedConsole, SocketOfAKilledDoorIsReplaced) {
    Node node;
    {
        // Without faketime, which killed outright would leave its semaphore behind.
        DoorProcess killed;
        ASSERT_TRUE(killed.Start(DoorOptions(node, false)));
        ASSERT_TRUE(killed.WaitForText("Press <ENTER> to Continue")) << killed.Describe();
        killed.SignalGroup(SIGKILL);
        ASSERT_TRUE(killed.WaitSessionEnd());
    }
    ASSERT_TRUE(PathExists(node.Path(kSocketName)));
    const std::string none = "trovander: no session is running in " + node.dir.path;
    DoorProcess early;
    ASSERT_TRUE(early.Start(AttachOptions(node)));
    EXPECT_TRUE(ReturnsWith(early, none, 1));

    DoorProcess door;
    ASSERT_TRUE(StartAtTheIntro(door, node));
    EXPECT_EQ(door.StderrLog(), "");
    DoorProcess console;
    ASSERT_TRUE(Attach(console, node, "Press <ENTER> to Continue"));
    ASSERT_TRUE(ReachMenu(door));
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0));
    EXPECT_TRUE(ReturnsWith(console, kEnded, 0));

    // Gone with the session.
    EXPECT_FALSE(PathExists(node.Path(kSocketName)));
    DoorProcess late;
    ASSERT_TRUE(late.Start(AttachOptions(node)));
    EXPECT_TRUE(ReturnsWith(late, none, 1));
}

// Where the socket cannot be made the session runs without one, and says so on standard error once.
TEST(AttachedConsole, NoSocketIsALineOnStandardErrorNeverAnErrorTrap) {
    Node node;
    WriteFile(node.Path(kSocketName), "a sysop's own file\n");
    DoorProcess door;
    ASSERT_TRUE(door.Start(DoorOptions(node)));
    ASSERT_TRUE(ReachMenu(door));
    EXPECT_EQ(door.StderrLog(),
              "trovander: the sysop's console is not offered on trovd.sock: a file of that name that is not a socket "
              "is in the way\n");
    DoorProcess console;
    ASSERT_TRUE(console.Start(AttachOptions(node)));
    EXPECT_TRUE(ReturnsWith(console, "trovander: no session is running in " + node.dir.path, 1));
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0));
    EXPECT_EQ(ReadFile(node.Path(kSocketName)), "a sysop's own file\n");
    EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
    ExpectDoorSysWrittenBack(node);
}

TEST(AttachedConsole, CarrierLossIsShownAndTheClientReturns) {
    Node node;
    DoorProcess door;
    ASSERT_TRUE(door.Start(DoorOptions(node, false)));
    ASSERT_TRUE(ReachMenu(door));
    DoorProcess console;
    ASSERT_TRUE(Attach(console, node, "Please enter your selection now:"));
    door.HangUp();
    EXPECT_TRUE(ReturnsWith(console, kEnded + ": the caller's carrier was lost", 0));
    std::string shown = console.Raw(Screen::Sysop);
    size_t note = shown.find("Carrier lost ...");
    ASSERT_NE(note, std::string::npos) << Escaped(shown.substr(shown.size() - std::min<size_t>(shown.size(), 400)));
    EXPECT_NE(shown.find("Loading Sample BBS", note), std::string::npos);
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    ExpectDoorSysWrittenBack(node);
    EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
}

// A node with its caller on a line device and the door's own terminal as its console works as before,
// and refuses a console brought over the socket.
TEST(AttachedConsole, OwnTerminalConsoleRefusesAnAttach) {
    Node node;
    StartOptions options = DoorOptions(node);
    options.line = LineSetup::DeviceAndSysop;
    DoorProcess door;
    ASSERT_TRUE(door.Start(options));
    ASSERT_TRUE(ReachMenu(door));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:", Screen::Sysop)) << door.Describe();
    DoorProcess console;
    ASSERT_TRUE(console.Start(AttachOptions(node)));
    EXPECT_TRUE(ReturnsWith(console, "trovander: cannot attach: the console of node 7 is the door's own terminal", 1));
    ASSERT_TRUE(door.TypeSysopKey(VTERM_KEY_HOME));
    EXPECT_TRUE(door.WaitForText("F10=Chat", Screen::Sysop)) << door.Dump(Screen::Sysop);
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0));
}

}  // namespace
}  // namespace e2e
