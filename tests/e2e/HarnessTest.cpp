// Self-tests of the end-to-end harness, with small shell programs in place of the door.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Harness.h"

using testing::HasSubstr;

namespace e2e {
namespace {

// The tests share one pattern: Shell builds the start options for a one-line script, Run starts it
// in door, and the waits then bring the test in step with the script before it looks at a screen.
// Tests that need several programs, or one that ends sooner, declare their own DoorProcess, which
// still works in dir.
struct HarnessTest : testing::Test {
    TempDir dir;
    DoorProcess door;

    // Returns the options instead of starting anything, so that a test can change single fields
    // before it calls Start.
    StartOptions Shell(const std::string& script, LineSetup line = LineSetup::Stdio) {
        StartOptions options;
        options.program = "/bin/sh";
        options.args = {"-c", script};
        options.folder = dir.path;
        options.line = line;
        return options;
    }
    testing::AssertionResult Run(const std::string& script, LineSetup line = LineSetup::Stdio) {
        return door.Start(Shell(script, line));
    }
};

// The state letter stands two characters after the last closing parenthesis: in "123 (sh) S 1"
// that is index 7, and index 9 holds S. The search runs from the end because a command name may
// itself contain parentheses. A process that is gone has no stat file, so the empty text counts as
// not alive, and so does a zombie (Z).
bool Alive(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST_F(HarnessTest, CallerBytesShowAsCp437GlyphsAndAreKeptRaw) {
    // Raw mode turns off the pty's output processing; with the default settings the NL would
    // arrive as CR LF and the byte-exact check of Raw below would fail.
    ASSERT_TRUE(Run("stty raw; printf '\\332\\304\\277\\r\\n\\033[3;5Hok\\376'"));
    ASSERT_TRUE(door.ExitsWith(0));
    EXPECT_EQ(door.Row(1), "┌─┐");
    EXPECT_EQ(door.Row(3), "    ok■");
    // Four blanks and three glyphs fill 7 columns, which leaves 73 of the 80.
    EXPECT_EQ(door.FullRow(3), "    ok■" + std::string(73, ' '));
    EXPECT_EQ(door.CellAt(1, 2).ch, U'─');
    EXPECT_EQ(door.Raw(), "\xDA\xC4\xBF\r\n\x1B[3;5Hok\xFE");
    EXPECT_EQ(FromCp437("\xDA\xC4\xBF"), "┌─┐");
}

TEST_F(HarnessTest, WaitExitReturnsOnceAllOutputIsRead) {
    // One write of far more than a pty holds: the program ends while the rest of it waits in the pty.
    ASSERT_TRUE(Run("stty raw; exec dd if=/dev/zero bs=300000 count=1 status=none"));
    ASSERT_TRUE(door.ExitsWith(0));
    // A wait that went by the end of the process alone could return with only part of the 300000
    // bytes read.
    EXPECT_EQ(door.Raw(), std::string(300000, '\0'));
}

TEST_F(HarnessTest, CellsGivePcColoursBoldAndBlink) {
    // The escape sequences use ANSI colour order, the cells PC order. A is bold ANSI blue 4, which
    // is PC 1 plus 8 for bold, so 9. B is reset first, so it loses the bold, and ANSI red 1 on
    // blue 4 becomes PC 4 on 1. D is bold ANSI yellow 3, PC 6 plus 8, so 14.
    ASSERT_TRUE(Run("printf '\\033[1;34;40mA\\033[0;5;31;44mB\\033[0mC\\033[1;33;47mD'"));
    ASSERT_TRUE(door.ExitsWith(0));
    struct Expected {
        int column;
        char32_t ch;
        int fg, bg;
        bool bold, blink;
    };
    const Expected cells[] = {
        {1, U'A', 9, 0, true, false},
        {2, U'B', 4, 1, false, true},
        {3, U'C', 7, 0, false, false},
        {4, U'D', 14, 7, true, false},
    };
    for (const Expected& e : cells) {
        SCOPED_TRACE(e.column);
        Cell cell = door.CellAt(1, e.column);
        EXPECT_EQ(cell.ch, e.ch);
        EXPECT_EQ(cell.fg, e.fg);
        EXPECT_EQ(cell.bg, e.bg);
        EXPECT_EQ(cell.bold, e.bold);
        EXPECT_EQ(cell.blink, e.blink);
    }
    EXPECT_EQ(door.Cursor(), (Position{1, 5}));
}

TEST_F(HarnessTest, AnsiProbeIsAnsweredOnlyWhenAsked) {
    const struct {
        bool answerAnsi;
        const char* heard;
    } cases[] = {{true, "got:E[1;1Rx|"}, {false, "got:x|"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answerAnsi);
        DoorProcess probe;
        // The terminal's report has no newline, so read goes on until the caller's NL and gets the
        // report and the x in one line. tr turns the ESC into a plain E, since the emulator would
        // otherwise act on the sequence instead of showing it.
        StartOptions options = Shell(
            "stty raw -echo; printf '\\033[6n'; IFS= read -r line; printf 'got:%s|' \"$line\" | tr '\\033' E");
        options.answerAnsi = c.answerAnsi;
        ASSERT_TRUE(probe.Start(options));
        // The caller types only after the probe went out, so an answer would come first.
        ASSERT_TRUE(probe.WaitForRaw("\x1B[6n"));
        // The line is raw, so a CR would not be turned into the NL that read waits for.
        ASSERT_TRUE(probe.Send("x\n"));
        EXPECT_TRUE(probe.WaitForText(c.heard));
        EXPECT_TRUE(probe.ExitsWith(0));
    }
}

TEST_F(HarnessTest, ExitStatusAndSignalsAreReported) {
    const struct {
        const char* script;
        int sendSignal;
        int code, signal;
    } cases[] = {
        {"exit 3", 0, 3, 0},
        {"exec sleep 100", SIGTERM, -1, SIGTERM},
        {"kill -KILL $$", 0, -1, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        DoorProcess child;
        ASSERT_TRUE(child.Start(Shell(c.script)));
        // Zero marks a script that ends by itself.
        if (c.sendSignal != 0) child.Signal(c.sendSignal);
        ExitResult result = child.WaitExit();
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.signal, c.signal);
    }
}

TEST_F(HarnessTest, HangingUpOnStdioSendsSighup) {
    const struct {
        const char* how;
        std::function<void(DoorProcess&)> hangUp;
    } cases[] = {
        {"HangUp", [](DoorProcess& d) { d.HangUp(); }},
        {"closing the line given away", [](DoorProcess& d) { close(d.GiveAwayLine()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        DoorProcess child;
        // With exec, sleep takes the place of the shell, so the signal that ends it is the one
        // WaitExit reports.
        ASSERT_TRUE(child.Start(Shell("printf ready; exec sleep 100")));
        ASSERT_TRUE(child.WaitForText("ready"));
        c.hangUp(child);
        ExitResult result = child.WaitExit();
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.signal, SIGHUP) << result.Describe();
        EXPECT_FALSE(child.Send("late"));
    }
}

TEST_F(HarnessTest, HangUpReachesTheProgramFaketimeRuns) {
    // A shell runs a trap only once its foreground command has ended, so the loop sleeps in short
    // steps. The year in hup.txt shows that the process that got the hang-up was the one running
    // under the false clock.
    StartOptions options = Shell("trap 'date +%Y > hup.txt; exit 5' HUP; printf ready; while :; do sleep 0.1; done");
    // The shell's path goes in front of its -c and script, because faketime takes the command to
    // run after its own options.
    options.args.insert(options.args.begin(), {"-f", "@2026-12-21 23:58:00", "/bin/sh"});
    options.program = "/usr/bin/faketime";
    ASSERT_TRUE(door.Start(options));
    ASSERT_TRUE(door.WaitForText("ready"));
    door.HangUp();
    EXPECT_EQ(door.WaitExit().signal, SIGHUP);
    // The trap may still be writing hup.txt when faketime has already ended, so the file is read
    // only after the whole session is gone.
    ASSERT_TRUE(door.WaitSessionEnd());
    EXPECT_EQ(ReadFile(dir.Path("hup.txt")), "2026\n");
}

// Reads the descriptor until the bytes have come.
bool ReadUntil(int fd, const std::string& wanted, std::string& got) {
    // The search covers everything gathered so far, so a match split over two reads is found. The
    // deadline applies to each poll and starts anew with every piece that comes. Bytes read past
    // the match stay in got.
    while (got.find(wanted) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        char buffer[256];
        if (poll(&p, 1, int(kDeadlineSeconds * 1000)) != 1) return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        got.append(buffer, size_t(n));
    }
    return true;
}

TEST_F(HarnessTest, LentLineReachesOnlyTheBorrowerUntilReturned) {
    ASSERT_TRUE(Run("stty raw -echo; printf before; IFS= read -r a; printf 'lent:%s' \"$a\"; "
                    "IFS= read -r b; printf 'back:%s' \"$b\""));
    ASSERT_TRUE(door.WaitForText("before"));
    int fd = door.LendLine();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_FALSE(door.Send("stolen\n"));
    ASSERT_EQ(write(fd, "one\n", 4), 4);
    std::string got;
    EXPECT_TRUE(ReadUntil(fd, "lent:one", got)) << Escaped(got);
    // This closes only the borrower's duplicate; the harness still has its own descriptor, so the
    // program sees no hang-up. The whole answer was read before this, or its rest would turn up in
    // door.Raw().
    close(fd);
    door.ReturnLine();
    ASSERT_TRUE(door.Send("two\n"));
    EXPECT_TRUE(door.WaitForText("back:two"));
    EXPECT_TRUE(door.ExitsWith(0));
    EXPECT_EQ(door.Raw(), "beforeback:two");
}

TEST_F(HarnessTest, HangUpTakesTheDeviceLineDown) {
    // cat ends when the line goes down, and its error message is thrown away. The shell lives on
    // to print to the sysop's terminal, because the caller's line is not its controlling terminal.
    ASSERT_TRUE(Run("exec 3<>\"$MARLSTONE_COM1\"; printf ready >&3; cat <&3 >/dev/null 2>&1; printf 'line down'",
                    LineSetup::DeviceAndSysop));
    ASSERT_TRUE(door.WaitForText("ready"));
    door.HangUp();
    EXPECT_TRUE(door.WaitForText("line down", Screen::Sysop));
    EXPECT_TRUE(door.ExitsWith(0));
}

TEST_F(HarnessTest, DeviceLineAndSysopTerminalAreSeparateScreens) {
    ASSERT_TRUE(Run("exec 3<>\"$MARLSTONE_COM1\"; "
                    "printf 'on the line %s' \"$(stty size <&3)\" >&3; "
                    "tput cup 9 19; printf 'sysop side %s' \"$(stty size)\"; "
                    "IFS= read -r word <&3; printf ' heard %s' \"$word\"; "
                    "IFS= read -r typed; printf ' typed %s' \"$typed\"; "
                    "stty raw -echo; printf ' key%s' \"$(dd bs=1 count=3 2>/dev/null | od -An -tx1)\"",
                    LineSetup::DeviceAndSysop));
    ASSERT_TRUE(door.WaitForText("sysop side 25 80", Screen::Sysop));
    ASSERT_TRUE(door.WaitForText("on the line 25 80"));
    // tput counts from 0, so cup 9 19 is row 10, column 20, with 19 blanks before the text.
    EXPECT_EQ(door.Row(10, Screen::Sysop), std::string(19, ' ') + "sysop side 25 80");
    // Both terminals still have their default settings here, which turn the CR into the NL that
    // ends read.
    ASSERT_TRUE(door.Send("ping\r"));
    ASSERT_TRUE(door.WaitForText("heard ping", Screen::Sysop));
    ASSERT_TRUE(door.TypeSysop("hello\r"));
    ASSERT_TRUE(door.WaitForText("typed hello", Screen::Sysop));
    ASSERT_TRUE(door.TypeSysopKey(DoorProcess::FunctionKey(3)));
    EXPECT_TRUE(door.WaitForText("key 1b 4f 52", Screen::Sysop));
    EXPECT_TRUE(door.ExitsWith(0));
    EXPECT_THAT(door.Raw(), testing::Not(HasSubstr("sysop side")));
    EXPECT_THAT(door.Raw(Screen::Sysop), testing::Not(HasSubstr("on the line")));
    EXPECT_EQ(door.StderrLog(), "");
}

TEST_F(HarnessTest, ProgramGetsItsFolderAndAControlledEnvironment) {
    setenv("PCBDIR", "/from/outside", 1);
    // ${PCBDIR-unset} gives "unset" only for a variable that does not exist; one that was merely
    // emptied would show as nothing. The folder goes to stderr, which checks the log as well.
    StartOptions options =
        Shell("printf '[%s][%s][%s][%s]' \"${PCBDIR-unset}\" \"$EXTRA\" \"${HOME-unset}\" \"$TERM\"; pwd -P >&2");
    options.env = {"EXTRA=yes", "HOME"};
    ASSERT_TRUE(door.Start(options));
    unsetenv("PCBDIR");
    ASSERT_TRUE(door.ExitsWith(0));
    EXPECT_EQ(door.Row(1), "[unset][yes][unset][xterm-256color]");
    // pwd -P resolves symbolic links, so the expected path must be resolved too.
    EXPECT_EQ(door.StderrLog(), std::filesystem::canonical(dir.path).string() + "\n");
}

TEST_F(HarnessTest, StrayProcessesAreFoundAndNoneOutlivesTheHarness) {
    DoorProcess clean;
    ASSERT_TRUE(clean.Start(Shell("printf done")));
    ASSERT_TRUE(clean.ExitsWith(0));
    EXPECT_TRUE(clean.NoStrayProcess());

    std::vector<pid_t> left;
    {
        // The stray ignores the hang-up its session leader's exit sends it.
        DoorProcess strays;
        // An ignored signal stays ignored in child processes and across exec, so sleep inherits
        // this from the shell.
        ASSERT_TRUE(strays.Start(Shell("trap '' HUP; sleep 100 & printf started")));
        ASSERT_TRUE(strays.ExitsWith(0));
        testing::AssertionResult check = strays.NoStrayProcess();
        EXPECT_FALSE(check);
        EXPECT_THAT(check.message(), HasSubstr("sleep 100"));
        left = strays.SessionProcesses();
        // The shell itself has ended and been waited for, which leaves only the sleep.
        EXPECT_EQ(left.size(), 1u);

        DoorProcess running;
        ASSERT_TRUE(running.Start(Shell("exec sleep 100")));
        left.push_back(running.Pid());
    }
    // Leaving the block ran both destructors, one with a stray left behind by an ended program and
    // one with the program itself still running.
    for (pid_t p : left) EXPECT_FALSE(Alive(p)) << p;
}

TEST_F(HarnessTest, WaitsGiveUpOnceTheProgramHasEndedAndShowTheScreen) {
    ASSERT_TRUE(Run("printf hello; exit 4"));
    // The text can never come, so this returns when the program has ended, well before the
    // deadline.
    testing::AssertionResult wait = door.WaitForText("absent");
    EXPECT_FALSE(wait);
    EXPECT_THAT(wait.message(), HasSubstr(" 1|hello"));
    EXPECT_THAT(wait.message(), HasSubstr("exited with code 4"));

    DoorProcess missing;
    StartOptions options = Shell("");
    options.program = dir.Path("no-such-program");
    // A program that cannot be executed makes Start itself fail with the system's message, and
    // does not show up later as an exit code.
    testing::AssertionResult start = missing.Start(options);
    EXPECT_FALSE(start);
    EXPECT_THAT(start.message(), HasSubstr("No such file"));
}

TEST(TempDirTest, HoldsFilesByteForByteAndIsRemovedAtTheEnd) {
    const char* keep = getenv("KEEP_E2E");
    if (keep != nullptr && *keep != '\0') GTEST_SKIP() << "KEEP_E2E keeps the folders";
    // The length is given because the text contains a NUL: without it the string would stop after
    // the 6 bytes of "line\r\n".
    const std::string bytes("line\r\n\0\xFF", 8);
    std::string path;
    {
        TempDir dir;
        // The path is copied out because dir no longer exists when the removal is checked.
        path = dir.path;
        WriteFile(dir.Path("sub/file.bin"), bytes);
        EXPECT_EQ(ReadFile(dir.Path("sub/file.bin")), bytes);
        EXPECT_TRUE(PathExists(path));
    }
    EXPECT_FALSE(PathExists(path));
}

}  // namespace
}  // namespace e2e
