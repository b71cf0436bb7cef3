// The end-to-end harness: starts a program on ptys as a BBS would start the door, and shows what the
// caller's terminal and the sysop's terminal display, each through its own terminal emulator.
//
// Two line setups:
// - Stdio: the caller's line is the program's own stdin/stdout (a pty slave, also its controlling
//   terminal, in a session of its own); stderr goes to kStderrLogName in the working folder. Closing the
//   caller's side (HangUp) sends the program SIGHUP, as a real hang-up does.
// - DeviceAndSysop: the caller's line is a pty whose slave path the program gets as
//   MARLSTONE_COM<n>=/dev/pts/N and opens itself; a second pty is its controlling terminal and its
//   stdin/stdout/stderr: the sysop's terminal. The harness does not hold the line's slave open: as long
//   as the caller's side stays open the program sees no hang-up, bytes sent before it opens the line
//   wait for it, and what it wrote before closing the line can still be read.
//   HangUp closes the caller's side; the program sees the line go down (POLLHUP, EIO), no signal.
// - Console: no caller; the program's stdin/stdout/stderr and controlling terminal are one pty, shown
//   as the sysop's screen, as a sysop's login terminal is (for `trovander --attach`). CloseTerminal
//   closes it as a dropped ssh connection does: the program's session gets SIGHUP.
// - Telnet: the caller's terminal is a pty behind the harness's telnet client (TelnetClient.h), which
//   talks to the program over a TCP connection on 127.0.0.1; the program gets the connection's other
//   end as the inherited descriptor StartOptions::telnetHandle (to be named in its DOOR32.SYS), its
//   stdin is /dev/null and its stdout and stderr go to kStderrLogName. HangUp closes the caller's side,
//   and with it the connection; no signal.
//
// Both terminals are 80 x 25. Rows and columns are counted from 1, as the door counts them. Each pty
// starts with the kernel's default settings (canonical input, echo, NL sent as CR LF), as a line does
// before a program sets its own.
// The caller's bytes are CP437: bytes 0x80-0xFF are shown as their PC glyphs, all other bytes (controls,
// escape sequences, ASCII) reach the emulator unchanged; the raw bytes are kept for byte-exact checks.
// With StartOptions::callerUtf8 the caller's terminal decodes UTF-8 instead, as xterm does.
// A background thread reads both terminals all the time, so the program never blocks on a full pty.
//
// Environment: the program gets the test's environment without the variables that would steer the door
// from outside (MARLSTONE_COM1-4, PCBDRIVE, PCBDIR, PCBDAT, IRQ, DSZLOG, LINES, COLUMNS), with
// TERM=xterm-256color, then the entries of StartOptions::env ("NAME=VALUE" sets, a bare "NAME" removes).
//
// Wrappers: under faketime the process started is faketime, which runs the door as its child and does
// not pass signals on: use SignalGroup to reach the door. A hang-up on the stdio line kills faketime,
// and its end passes the hang-up on to the door; WaitExit then reports faketime's end, WaitSessionEnd
// waits for the door's.
//
// Declare the TempDir before the DoorProcess, so the program is gone before its folder is removed.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "TelnetClient.h"

namespace e2e {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// Waits are safety nets for a stuck program, not timings.
constexpr double kDeadlineSeconds = 15;
constexpr const char* kStderrLogName = "e2e-stderr.log";
// A paste of type-ahead: eight times what the door's line holds at once, and small enough that the pty
// takes it in one write, so that all of it has come before the door starts dropping it. One that goes on
// coming after the door has dropped a burst and asked again is more type-ahead, and costs a second answer
// by design: a paste the test's own writes let trickle in on a loaded machine would be that.
constexpr size_t kPasteBytes = 16 * 1024;

enum class LineSetup { Stdio, DeviceAndSysop, Console, Telnet };
enum class Screen { Caller, Sysop };

struct StartOptions {
    std::string program;            // path of the program
    std::vector<std::string> args;  // its arguments (argv[0] is the program's path)
    std::string folder;             // working folder; must exist
    std::vector<std::string> env;   // "NAME=VALUE" sets, "NAME" removes
    LineSetup line = LineSetup::Stdio;
    int comPort = 1;                // DeviceAndSysop: the n of MARLSTONE_COM<n>
    bool answerAnsi = true;         // the caller's terminal answers ESC[6n (and other queries)
    int positionAnswers = -1;       // with answerAnsi: how many ESC[6n it answers (-1: all)
    int positionAnswerDelayMs = 0;  // with answerAnsi: each ESC[6n is answered this long after it came
    bool callerUtf8 = false;        // the caller's terminal decodes UTF-8 instead of CP437
    int telnetHandle = 40;          // Telnet: the descriptor the program inherits the connection on
    bool refuseBinary = false;      // Telnet: the client refuses binary mode both ways
    // Stdio: keys the caller typed before the program started, ending in Enter. Start writes them to
    // the line and waits until the pty holds them as a whole line and has echoed them, so a program
    // that ends at once still leaves them echoed on the caller's screen.
    std::string typedAhead;
};


// One character cell. Colours are PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 white; the foreground +8 when bold or bright); -1 for a colour the PC lacks.
// The terminal's default colours count as 7 on 0.
struct Cell {
    char32_t ch = U' ';
    int fg = 7;
    int bg = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

struct Position {
    int row = 0;
    int column = 0;
    bool operator==(const Position&) const = default;
};

struct ExitResult {
    bool ended = false;  // false: still running when the wait gave up
    int code = -1;       // the exit code, when it exited
    int signal = 0;      // the signal that ended it, when one did
    std::string Describe() const;
};

// One terminal: the emulator and the bytes waiting to be written back to its pty.
struct Terminal {
    int master = -1;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    bool cp437 = false;
    bool answer = true;  // write the emulator's answers back
    int positionAnswersLeft = -1;  // cursor-position reports still to be written back (-1: no limit)
    int positionAnswerDelayMs = 0;
    // Reports held back until their moment (a slow link's late answers), oldest first.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> lateAnswers;
    std::string raw;     // everything read, as read
    std::string out;     // waiting to go to the master
    bool hungUp = false; // the master reports no slave open (EIO)
    bool closeRequested = false;
    bool lent = false;   // another reader has the line for now
    int64_t hangUpPass = -1;  // the reader pass that last saw EIO
    int64_t lastDataPass = -1;
};

struct DoorProcess {
    DoorProcess() = default;
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;
    // Kills what is left of the program's session and waits until it is gone.
    ~DoorProcess();

    testing::AssertionResult Start(const StartOptions& options);
    pid_t Pid() const { return pid; }
    // The caller's pty slave, e.g. "/dev/pts/7".
    std::string CallerDevice() const { return callerDevice; }

    // The text of a row in UTF-8: Row without trailing blanks, FullRow all 80 columns.
    std::string Row(int row, Screen screen = Screen::Caller) const;
    std::string FullRow(int row, Screen screen = Screen::Caller) const;
    Cell CellAt(int row, int column, Screen screen = Screen::Caller) const;
    Position Cursor(Screen screen = Screen::Caller) const;
    // Every byte read from the terminal so far, as sent.
    std::string Raw(Screen screen = Screen::Caller) const;
    // The screen with numbered rows (blank rows at the bottom left out), for failure messages.
    std::string Dump(Screen screen = Screen::Caller) const;
    // Both screens, the exit status and the end of the stderr log.
    std::string Describe() const;
    // The stdio setup's stderr log ("" in the other setup).
    std::string StderrLog() const;

    // Waits give up early once the program has ended, its output is read and its session is gone.
    // Nothing can change the screens then.
    testing::AssertionResult WaitForText(std::string_view utf8, Screen screen = Screen::Caller,
                                         double seconds = kDeadlineSeconds);
    // Until the raw bytes from offset `from` on contain these bytes.
    testing::AssertionResult WaitForRaw(std::string_view bytes, size_t from = 0, Screen screen = Screen::Caller,
                                        double seconds = kDeadlineSeconds);
    // Until the condition holds; it may call the queries above. `what` names it in the failure message.
    testing::AssertionResult WaitUntil(const std::function<bool()>& condition, std::string_view what,
                                       double seconds = kDeadlineSeconds);
    // Until the program has ended and all it wrote to both terminals is read.
    ExitResult WaitExit(double seconds = kDeadlineSeconds);
    testing::AssertionResult ExitsWith(int code, double seconds = kDeadlineSeconds);
    // Until no process of the program's session is alive any more.
    testing::AssertionResult WaitSessionEnd(double seconds = kDeadlineSeconds);

    // Bytes typed by the caller; returns once the pty has taken them.
    testing::AssertionResult Send(std::string_view bytes);
    // Bytes typed on the sysop's keyboard (DeviceAndSysop).
    testing::AssertionResult TypeSysop(std::string_view bytes);
    // A key typed on the sysop's keyboard as the terminal sends it (F3 is ESC O R, the arrows follow
    // the keypad mode the program set).
    testing::AssertionResult TypeSysopKey(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
    static VTermKey FunctionKey(int n) { return VTermKey(VTERM_KEY_FUNCTION(n)); }
    // The caller hangs up: the caller's side of the line is closed. A lent line stays up until the
    // borrower has closed its descriptor too.
    void HangUp();
    // The harness's side of that terminal is closed, as HangUp does for the caller's.
    void CloseTerminal(Screen screen);
    // Hands the caller's side to another reader, such as a file-transfer receiver: a blocking duplicate
    // of it, which the borrower closes. Until ReturnLine the harness neither reads nor writes the line,
    // so what the program sends meanwhile reaches only the borrower. -1 when the line is gone.
    int LendLine();
    void ReturnLine();
    // Gives the caller's side away for good (blocking): when the new owner closes it, the caller has
    // hung up. The caller's screen stays as it was.
    int GiveAwayLine();
    void Signal(int sig);       // to the started process
    void SignalGroup(int sig);  // to its process group

    // Position reports the caller's terminal still holds back (StartOptions::positionAnswerDelayMs).
    bool LateAnswersPending() const;

    // Telnet: the commands the program sent on the connection, and the client's answers, as sent.
    std::string TelnetCommands() const;
    std::string TelnetAnswers() const;

    // Processes still alive in the program's session (the program itself included while it runs).
    std::vector<pid_t> SessionProcesses() const;
    // Right now, no process of the program's session is alive (call after WaitExit).
    testing::AssertionResult NoStrayProcess() const;

    void ReadLoop();
    void Wake();
    testing::AssertionResult Write(Screen screen, const std::function<void(Terminal&)>& queue);

    // The state below belongs to the reader thread and the calls above; tests use the calls.
    pid_t pid = -1;
    std::string callerDevice;
    std::string folder;
    LineSetup line = LineSetup::Stdio;
    Terminal terminals[2];
    int wakeFds[2] = {-1, -1};
    std::thread reader;
    std::unique_ptr<TelnetClient> telnet;
    mutable std::mutex lock;
    std::condition_variable changed;
    bool stop = false;
    bool reaped = false;
    int status = 0;
    int64_t pass = 0;          // reader passes begun
    int64_t reapedPass = -1;   // the pass that found the program ended
    bool drained = false;      // ended, and everything it wrote has been read
    int64_t changes = 0;       // bumped on every new byte or state change
};

// A folder under /tmp for one test, removed at its end unless KEEP_E2E is set in the environment.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(std::string_view name) const;
    std::string path;
};

// Copies of trovander and its dsz in a folder under `dir` that every user can enter and run, for the
// tests that run the door as another user: the build itself may be out of that user's reach (a clone in
// root's own folder, mode 0700). Returns the folder.
std::string ProgramsForAnyUser(const TempDir& dir);

// A shell command run to its end: its exit code (-1 when it did not exit), what it wrote on standard
// output, and its standard error as the command sent it to stderrPath (none read when that is empty).
struct ShellRun {
    int code = -1;
    std::string out, err;
};
ShellRun RunShell(const std::string& command, const std::string& stderrPath = "");

// Writes the file with exactly these bytes (folders on the way are made); fails the test when it cannot.
void WriteFile(const std::string& path, std::string_view bytes);
// The file's bytes; "" when it cannot be read.
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
// CP437 bytes as the UTF-8 text a screen shows for them.
std::string FromCp437(std::string_view bytes);
// Bytes made readable for a message: printable ASCII as is, the rest as \r, \n, \e, \xHH.
std::string Escaped(std::string_view bytes);
// How often what stands in the text, not overlapping.
size_t Count(std::string_view text, std::string_view what);

}  // namespace e2e
