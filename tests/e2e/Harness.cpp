// The end-to-end harness: the program on its ptys, the reader thread that feeds both terminal
// emulators, and the queries and waits the tests are written with.
#include "Harness.h"
#include "TelnetClient.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Cp437.h"

// Runs a program under test on pseudo-terminals or a loopback connection and lets a test look at
// it as a caller and a sysop would. Start opens the descriptors, forks, and learns through a pipe
// whether the exec worked; then one reader thread moves bytes between the pty masters and two
// libvterm emulators. Tests read screens and raw bytes, queue input, and wait, while the thread
// keeps the shared state current under one lock and announces changes through a counter and a
// condition variable. The program's end counts as complete once its terminals have been read out
// as well. The remaining helpers deal with files, folders, shell commands and text for the tests.
extern char** environ;

namespace e2e {
namespace {

using SteadyClock = std::chrono::steady_clock;

// faketime names its semaphore and shared memory after its own pid and will not start when a wrapper
// killed outright left them under that pid. The child's pid is its own now, so whatever is named after
// it is stale: removed between fork and exec (only async-signal-safe calls).
void RemoveStaleFaketimeNames() {
    // The digits come out last first and are written back in reverse: pid 4312 fills the array
    // with 2, 1, 3, 4. No library formatting is used because this runs after fork.
    char digits[16];
    int n = 0;
    for (pid_t p = getpid(); p > 0 && n < 15; p /= 10) digits[n++] = char('0' + p % 10);
    for (const char* prefix : {"/dev/shm/sem.faketime_sem_", "/dev/shm/faketime_shm_"}) {
        // The longer prefix has 26 characters, so with at most 15 digits and the terminator the
        // path needs 42 bytes of the 64.
        char path[64];
        size_t length = strlen(prefix);
        memcpy(path, prefix, length);
        for (int i = n - 1; i >= 0; --i) path[length++] = digits[i];
        path[length] = '\0';
        // The result is ignored, since a name that does not exist is the normal case.
        unlink(path);
    }
}

// Writes keys typed ahead to the line's master while the slave is still open, and waits until the
// line discipline holds them as a complete line (the slave's FIONREAD counts only whole lines in
// canonical mode) and their echo can be read on the master. Kept there, the echo outlives the slave.
testing::AssertionResult TypeAhead(int master, int slave, std::string_view keys) {
    // One deadline covers both phases, the writing and the wait for line and echo.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kDeadlineSeconds);
    while (!keys.empty()) {
        // The master is non-blocking, so a full line gives EAGAIN and the loop tries again until
        // the deadline. A short write just takes its part off the front of the keys.
        ssize_t n = write(master, keys.data(), keys.size());
        if (n > 0) {
            keys.remove_prefix(size_t(n));
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return testing::AssertionFailure() << "typing ahead: " << strerror(errno);
        }
        if (std::chrono::steady_clock::now() > deadline) return testing::AssertionFailure() << "typing ahead: the line is full";
    }
    for (;;) {
        int queued = 0;
        pollfd echo{master, POLLIN, 0};
        // Both conditions are needed: FIONREAD shows that the slave side has a whole line, poll
        // that the echo has reached the master. Keys without a line end leave the count at 0 and
        // run into the deadline.
        if (ioctl(slave, FIONREAD, &queued) == 0 && queued > 0 && poll(&echo, 1, 0) == 1) return testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() > deadline)
            return testing::AssertionFailure() << "the keys typed ahead were not taken as a line and echoed within "
                                               << kDeadlineSeconds << " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// These two index the terminals array; Index maps a Screen to them.
constexpr int kCaller = 0;
constexpr int kSysop = 1;
// How long the reader sleeps in poll when nothing happens. It also bounds how late it notices what
// poll does not report, such as the program's exit or a delayed answer falling due. Ten quiet
// passes come to about 200 ms.
constexpr int kPassMs = 20;
// After the program ended, a terminal whose slave some other process still holds counts as read out
// once this many passes in a row brought nothing.
constexpr int64_t kQuietPasses = 10;

// Taken out of the inherited environment so that the shell the tests run from cannot change the
// outcome. Entries from the line setup or the test are added afterwards and do reach the program.
const char* const kSteeringVariables[] = {"MARLSTONE_COM1", "MARLSTONE_COM2", "MARLSTONE_COM3",
                                          "MARLSTONE_COM4", "PCBDRIVE",       "PCBDIR",
                                          "PCBDAT",         "IRQ",            "DSZLOG",
                                          "LINES",          "COLUMNS"};

// ANSI colour index (red before blue) to PC colour number (blue before red).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The seconds are cut to whole milliseconds, so 0.25 gives 250 ms and anything below 0.001 is due
// at once.
SteadyClock::time_point DeadlineIn(double seconds) {
    return SteadyClock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
}

int Index(Screen screen) { return screen == Screen::Caller ? kCaller : kSysop; }
const char* Name(Screen screen) { return screen == Screen::Caller ? "caller" : "sysop"; }

// Gives 0 to 15, or -1 for a colour outside the 16, such as an RGB value. A default colour counts
// as light grey (7) on black (0).
int PcColour(const VTermColor& colour, bool foreground) {
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
    int index = colour.indexed.idx;
    // The low three bits go through the table and the brightness bit is kept: index 9, bright red,
    // gives 4 + 8 = 12.
    return kAnsiToPc[index & 7] + (index & 8);
}

std::string CellText(const VTermScreenCell& cell) {
    // A cell never written becomes a space, so that text further right keeps its column.
    if (cell.chars[0] == 0) return " ";
    std::string text;
    // A cell can hold a base character with combining ones after it; the list ends at a zero or at
    // the array's full length.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) text += Utf8(cell.chars[i]);
    return text;
}

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
// Keeps the harness's descriptors out of the program and out of commands started by RunShell. A
// master or slave that leaked there would hold the line open and hide a hang-up.
void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// libvterm's answers (to ESC[6n, and the keys typed on it) go back to its pty.
void CollectAnswer(const char* bytes, size_t length, void* user) {
    // libvterm calls this from inside vterm_input_write in Feed or vterm_keyboard_key in
    // TypeSysopKey. Both run with the door's lock held, so the terminal's fields can be changed
    // here without taking it.
    auto* terminal = static_cast<Terminal*>(user);
    if (!terminal->answer) return;
    bool positionReport = length > 2 && bytes[length - 1] == 'R' && bytes[0] == '\x1b';
    // The count runs down to 0 and then silences further reports. A negative count is never
    // touched, which means no limit.
    if (positionReport && terminal->positionAnswersLeft == 0) return;
    if (positionReport && terminal->positionAnswersLeft > 0) --terminal->positionAnswersLeft;
    if (positionReport && terminal->positionAnswerDelayMs > 0) {
        auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(terminal->positionAnswerDelayMs);
        // The one delay is added to each report as it arrives, so the list stays in order of due
        // time and SendDueAnswers need only look at its front.
        terminal->lateAnswers.emplace_back(due, std::string(bytes, length));
        return;
    }
    terminal->out.append(bytes, length);
}

// The held-back reports whose moment has come join what goes to the pty.
void SendDueAnswers(Terminal& terminal) {
    // Runs at the start of a reader pass, before the poll set is built, so that an answer falling
    // due makes the same pass ask for POLLOUT.
    const auto now = std::chrono::steady_clock::now();
    auto& late = terminal.lateAnswers;
    while (!late.empty() && late.front().first <= now) {
        terminal.out += late.front().second;
        late.erase(late.begin());
    }
}

void Feed(Terminal& terminal, const char* bytes, size_t length) {
    // The raw record keeps the bytes as the program sent them, before any conversion. It only
    // grows, so an offset taken from its size stays valid for a later search.
    terminal.raw.append(bytes, length);
    if (!terminal.cp437) {
        vterm_input_write(terminal.vt, bytes, length);
        return;
    }
    std::string converted;
    // A CP437 character takes at most three bytes in UTF-8: 0xB0, the light shade block, becomes
    // E2 96 91.
    converted.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        auto byte = uint8_t(bytes[i]);
        // Bytes below 0x80 pass unchanged, so escape sequences and control bytes keep their
        // meaning for the emulator. Each byte is converted alone, so it does not matter where a
        // read cut the stream.
        if (byte < 0x80)
            converted += char(byte);
        else
            converted += Utf8(Cp437ToUnicode(byte));
    }
    vterm_input_write(terminal.vt, converted.data(), converted.size());
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    // Resetting to -1 makes a second call harmless. Without it, the later close could hit an
    // unrelated descriptor that was given the same number.
    fd = -1;
}

// The child's environment: ours without the steering variables, TERM set, then the test's entries.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    // An entry without an equals sign is all name, because substr then takes the whole text.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    auto remove = [&](const std::string& name) {
        std::erase_if(env, [&](const std::string& e) { return nameOf(e) == name; });
    };
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    // The removals come before the test's entries are added, so a test can still set one of these
    // variables on purpose.
    for (const char* name : kSteeringVariables) remove(name);
    remove("TERM");
    env.emplace_back("TERM=xterm-256color");
    for (const std::string& entry : extra) {
        // An entry replaces an earlier one of the same name, so the last one wins. A bare name
        // only removes: "LINES=40" sets the variable, "LINES" leaves the program without it.
        remove(nameOf(entry));
        if (entry.find('=') != std::string::npos) env.push_back(entry);
    }
    return env;
}

// pid, state, session and process group from /proc/<pid>/stat.
struct ProcStat {
    char state = '?';
    pid_t group = 0;
    pid_t session = 0;
};

bool ReadProcStat(pid_t pid, ProcStat& stat) {
    std::string text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last closing one. For a process that has gone the text is empty
    // and the result is false.
    size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 1));
    pid_t parent = 0;
    // From "S 1 77 77 ..." this takes state S, parent 1, group 77 and session 77. The parent is
    // read only to get past it.
    rest >> stat.state >> parent >> stat.group >> stat.session;
    return bool(rest);
}

std::string CommandLine(pid_t pid) {
    std::string text = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    // The kernel separates the arguments with NUL bytes; as spaces they read as one line, and the
    // space left by the last one is trimmed.
    for (char& c : text)
        if (c == '\0') c = ' ';
    return TrimRight(text);
}


// The descriptors one start hands the program, held until it has them. Each line kind opens the ones
// it needs and says what becomes of them in the program; whatever is left is closed here, once.
struct ChildEnds {
    int callerSlave = -1;  // the caller's pty slave
    int sysopSlave = -1;   // the sysop's pty slave
    int log = -1;          // kStderrLogName in the working folder
    int clientEnd = -1;    // Telnet: the harness's client's end of the connection
    int doorEnd = -1;      // Telnet: the program's end
    int null = -1;         // /dev/null
    // In the program: its controlling terminal (-1: none), its standard input, output and error, and a
    // descriptor it inherits under a number of its own (-1: none).
    int controlling = -1;
    // These are aliases of the descriptors above and are not closed on their own. A line kind has
    // to set in, out and err, since dup2 from -1 fails in the child and ends the start.
    int in = -1;
    int out = -1;
    int err = -1;
    int inherited = -1;
    int inheritedNumber = -1;
    std::vector<std::string> env;  // entries set before the test's own, which may override them

    ChildEnds() = default;
    // A copy would close the same numbers a second time, so copying is ruled out.
    ChildEnds(const ChildEnds&) = delete;
    ChildEnds& operator=(const ChildEnds&) = delete;
    ~ChildEnds() { Close(); }
    void Close() {
        // CloseFd sets each one to -1, so an explicit Close followed by the destructor closes
        // nothing twice. A descriptor handed to another owner must be set to -1 before this runs.
        for (int* fd : {&callerSlave, &sysopSlave, &log, &clientEnd, &doorEnd, &null}) CloseFd(*fd);
    }
};

// A pty of the terminal size; the master stays with the harness, non-blocking; neither end reaches the
// program except as ChildEnds places the slave.
testing::AssertionResult OpenPty(Terminal& terminal, int& slave, std::string* device = nullptr) {
    winsize size{};
    // The pty has the same rows and columns as the emulator created later, so a program that asks
    // for the window size draws to what the tests look at.
    size.ws_row = kRows;
    size.ws_col = kColumns;
    char name[256] = {};
    if (openpty(&terminal.master, &slave, name, nullptr, &size) != 0)
        return testing::AssertionFailure() << "openpty: " << strerror(errno);
    SetCloseOnExec(terminal.master);
    // The reader reads until EAGAIN with the lock held; on a blocking master it would stop there
    // and the tests with it.
    SetNonBlocking(terminal.master);
    SetCloseOnExec(slave);
    if (device != nullptr) *device = name;
    return testing::AssertionSuccess();
}

testing::AssertionResult OpenStderrLog(const std::string& folder, int& fd) {
    std::string log = folder + "/" + kStderrLogName;
    // An old log in the same folder is emptied, so the text read later belongs to this start.
    fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return testing::AssertionFailure() << "cannot make " << log << ": " << strerror(errno);
    return testing::AssertionSuccess();
}

// Stdio: the caller's pty slave is the program's terminal, standard input and output; its standard
// error is the log. Keys typed ahead wait on the line.
testing::AssertionResult OpenStdioLine(DoorProcess& door, const StartOptions& options, ChildEnds& ends) {
    if (auto opened = OpenPty(door.terminals[kCaller], ends.callerSlave, &door.callerDevice); !opened) return opened;
    if (auto opened = OpenStderrLog(door.folder, ends.log); !opened) return opened;
    // This happens before the fork, so the keys are on the line before the program's first
    // instruction.
    if (!options.typedAhead.empty()) {
        if (auto typed = TypeAhead(door.terminals[kCaller].master, ends.callerSlave, options.typedAhead); !typed)
            return typed;
    }
    ends.controlling = ends.in = ends.out = ends.callerSlave;
    ends.err = ends.log;
    return testing::AssertionSuccess();
}

// Console, and the sysop's side of DeviceAndSysop: the sysop's pty slave is the program's terminal and
// all three of its standard descriptors.
testing::AssertionResult OpenSysopTerminal(DoorProcess& door, const StartOptions&, ChildEnds& ends) {
    if (auto opened = OpenPty(door.terminals[kSysop], ends.sysopSlave); !opened) return opened;
    ends.controlling = ends.in = ends.out = ends.err = ends.sysopSlave;
    return testing::AssertionSuccess();
}

// DeviceAndSysop: the program opens the caller's line itself, by the name MARLSTONE_COM<n> gives it;
// the harness does not hold the line's slave open.
testing::AssertionResult OpenDeviceLine(DoorProcess& door, const StartOptions& options, ChildEnds& ends) {
    if (auto opened = OpenPty(door.terminals[kCaller], ends.callerSlave, &door.callerDevice); !opened) return opened;
    // With no slave open, reads on the master fail until the program opens the device. The reader
    // marks the terminal as hung up meanwhile and tries again each pass.
    CloseFd(ends.callerSlave);
    // With port 2 and the device /dev/pts/7 the entry is MARLSTONE_COM2=/dev/pts/7. It goes in
    // after the inherited variables of that name are removed.
    ends.env.push_back("MARLSTONE_COM" + std::to_string(options.comPort) + "=" + door.callerDevice);
    return OpenSysopTerminal(door, options, ends);
}

// Telnet: the caller's pty is the harness's telnet client's terminal; the program inherits the
// connection's other end, its standard input is /dev/null, its output and error go to the log.
testing::AssertionResult OpenTelnetLine(DoorProcess& door, const StartOptions& options, ChildEnds& ends) {
    if (auto opened = OpenPty(door.terminals[kCaller], ends.callerSlave, &door.callerDevice); !opened) return opened;
    if (auto opened = OpenStderrLog(door.folder, ends.log); !opened) return opened;
    // /dev/null is opened only after the connection succeeded, so errno belongs to the step that
    // failed. What was already opened is closed by the destructor of ChildEnds.
    if (!ConnectOverLoopback(ends.clientEnd, ends.doorEnd) || (ends.null = open("/dev/null", O_RDWR | O_CLOEXEC)) < 0)
        return testing::AssertionFailure() << "cannot make the telnet connection: " << strerror(errno);
    ends.in = ends.null;
    ends.out = ends.err = ends.log;
    // The program is told of no terminal here: controlling stays -1, so it runs in a session
    // without one.
    ends.inherited = ends.doorEnd;
    ends.inheritedNumber = options.telnetHandle;
    return testing::AssertionSuccess();
}

// On failure the slaves and other program-side descriptors go with the ChildEnds, while a master
// already opened stays in the door and is closed by its destructor.
testing::AssertionResult OpenLine(DoorProcess& door, const StartOptions& options, ChildEnds& ends) {
    switch (options.line) {
        case LineSetup::Stdio: return OpenStdioLine(door, options, ends);
        case LineSetup::DeviceAndSysop: return OpenDeviceLine(door, options, ends);
        case LineSetup::Console: return OpenSysopTerminal(door, options, ends);
        case LineSetup::Telnet: return OpenTelnetLine(door, options, ends);
    }
    return testing::AssertionFailure() << "no such line setup";
}

// The program's arguments and environment as execve takes them (built in place: the pointers point
// into the texts), and whether the program is the faketime wrapper.
struct ExecVectors {
    // Built in the parent before the fork, because allocating memory in the child is not
    // async-signal-safe. The test's entries follow the line's own, so the test has the last word.
    ExecVectors(const StartOptions& options, const std::vector<std::string>& lineEnv) {
        args.push_back(options.program);
        args.insert(args.end(), options.args.begin(), options.args.end());
        std::vector<std::string> extra = lineEnv;
        extra.insert(extra.end(), options.env.begin(), options.env.end());
        env = ChildEnvironment(extra);
        // Pointers are taken only once the vectors are complete. Adding a string later could move
        // the others and leave these pointers dangling.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        faketime = std::filesystem::path(options.program).filename() == "faketime";
    }
    // The pointers of a copy would still lead into the original's texts.
    ExecVectors(const ExecVectors&) = delete;
    ExecVectors& operator=(const ExecVectors&) = delete;
    std::vector<std::string> args, env;
    std::vector<char*> argv, envp;
    bool faketime = false;
};

// In the child: errno goes to the parent through the exec pipe.
[[noreturn]] void ReportAndExit(int execPipe, int code) {
    // Saved first, since the write may change errno.
    int error = errno;
    [[maybe_unused]] ssize_t ignored = write(execPipe, &error, sizeof error);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(code);
}

// In the child, from fork to exec (only async-signal-safe calls): signals as a new process has them, a
// session of its own, the descriptors the line kind placed, the working folder, then the program.
[[noreturn]] void ExecChild(const ChildEnds& ends, const StartOptions& options, const ExecVectors& vectors,
                            int execPipe) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal stays ignored across exec, so each is set back to its default. For SIGKILL
    // and SIGSTOP the call fails, which does no harm.
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    // The chain stops at the first failure, so errno is that step's. setsid has to come first,
    // because only a session leader can take a controlling terminal; it also makes the child's pid
    // the session and group id that SessionProcesses looks for.
    bool placed = setsid() >= 0 && (ends.controlling < 0 || ioctl(ends.controlling, TIOCSCTTY, 0) == 0) &&
                  dup2(ends.in, 0) >= 0 && dup2(ends.out, 1) >= 0 && dup2(ends.err, 2) >= 0 &&
                  (ends.inherited < 0 || dup2(ends.inherited, ends.inheritedNumber) >= 0) &&
                  chdir(options.folder.c_str()) == 0;
    if (!placed) ReportAndExit(execPipe, 126);
    // Marks everything from 3 up instead of closing it, so the exec pipe still works if execve
    // fails. The mark also hits the inherited connection, so the next line has to take it off
    // again.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (ends.inherited >= 0) fcntl(ends.inheritedNumber, F_SETFD, 0);
    if (vectors.faketime) RemoveStaleFaketimeNames();
    execve(vectors.argv[0], vectors.argv.data(), vectors.envp.data());
    // Reached only when execve failed, as a successful one does not return.
    ReportAndExit(execPipe, 127);
}

// The child's errno when it could not start the program; the pipe closes without a word at exec.
bool ExecFailed(int execPipe, int& error) {
    // Blocks until the child has either reported or reached exec. The parent must have closed its
    // own writing end before, or the end of file that means success would never come. An error
    // arrives as one whole int; 0 bytes mean the program is running.
    ssize_t got;
    do got = read(execPipe, &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(execPipe);
    return got == sizeof error;
}

// Telnet: the client takes the caller's pty slave and its end of the connection.
void StartClient(DoorProcess& door, const StartOptions& options, ChildEnds& ends) {
    door.telnet = std::make_unique<TelnetClient>();
    if (!StartTelnetClient(*door.telnet, ends.callerSlave, ends.clientEnd, options.refuseBinary)) return;
    // The client now owns both descriptors, so they are taken out of reach of ends.Close. When
    // StartTelnetClient returns false they stay and are closed there.
    ends.callerSlave = ends.clientEnd = -1;
}

// Each terminal that has a pty gets its emulator.
void StartEmulators(DoorProcess& door, const StartOptions& options) {
    // Runs before the reader thread exists, so no lock is needed. Output the program writes
    // meanwhile waits in the pty.
    for (int i = 0; i < 2; ++i) {
        Terminal& terminal = door.terminals[i];
        if (terminal.master < 0) continue;
        terminal.vt = vterm_new(kRows, kColumns);
        // The emulators take UTF-8; for a CP437 caller Feed converts first.
        vterm_set_utf8(terminal.vt, 1);
        terminal.screen = vterm_obtain_screen(terminal.vt);
        // The sysop's terminal switches screens as an xterm does when ncurses starts and ends.
        if (i == kSysop) vterm_screen_enable_altscreen(terminal.screen, 1);
        vterm_screen_reset(terminal.screen, 1);
        // Only the caller's line can be CP437, and only the caller's answers can be switched off,
        // counted or delayed. The sysop's terminal is always UTF-8 and always answers.
        terminal.cp437 = i == kCaller && !options.callerUtf8;
        terminal.answer = i == kSysop || options.answerAnsi;
        if (i == kCaller) terminal.positionAnswersLeft = options.positionAnswers;
        if (i == kCaller) terminal.positionAnswerDelayMs = options.positionAnswerDelayMs;
        vterm_output_set_callback(terminal.vt, CollectAnswer, &terminal);
    }
}

}  // namespace

std::string ExitResult::Describe() const {
    if (!ended) return "still running";
    if (signal != 0) return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return "exited with code " + std::to_string(code);
}

// The order matters: kill first so nothing blocks, then stop the reader, and free the emulators
// and descriptors it uses only after it has been joined.
DoorProcess::~DoorProcess() {
    if (pid > 0) {
        for (pid_t p : SessionProcesses()) kill(p, SIGKILL);
        kill(-pid, SIGKILL);
    }
    if (reader.joinable()) {
        {
            // The lock is released again before the join, because the reader needs it to see the
            // flag.
            std::lock_guard guard(lock);
            stop = true;
        }
        Wake();
        reader.join();
    }
    // With the reader gone nobody else waits for the child, so reaped can be read without the
    // lock. The child has been sent SIGKILL, so this wait is short.
    if (pid > 0 && !reaped) waitpid(pid, &status, 0);
    // Orphans we killed die on their own time; wait so that no test leaves one behind.
    if (pid > 0) {
        // The scan and the kill are repeated because a process may have forked between them. Five
        // seconds bound the wait.
        auto deadline = DeadlineIn(5);
        while (!SessionProcesses().empty() && SteadyClock::now() < deadline) {
            for (pid_t p : SessionProcesses()) kill(p, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    telnet.reset();
    for (Terminal& terminal : terminals) {
        CloseFd(terminal.master);
        if (terminal.vt != nullptr) vterm_free(terminal.vt);
        terminal.vt = nullptr;
    }
    CloseFd(wakeFds[0]);
    CloseFd(wakeFds[1]);
}

// Returns success only when the program has really been executed. One object serves one program:
// pid stays set after the end and after a failed exec, so a second Start is refused.
testing::AssertionResult DoorProcess::Start(const StartOptions& options) {
    if (pid != -1) return testing::AssertionFailure() << "already started";
    struct stat info {};
    if (options.folder.empty() || stat(options.folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return testing::AssertionFailure() << "working folder \"" << options.folder << "\" is not a folder";
    if (!options.typedAhead.empty() && options.line != LineSetup::Stdio)
        return testing::AssertionFailure() << "keys typed ahead need the stdio line";
    folder = options.folder;
    line = options.line;
    ChildEnds ends;
    if (auto opened = OpenLine(*this, options, ends); !opened) return opened;
    // Has to exist before the fork; the child only reads it.
    ExecVectors vectors(options, ends.env);

    int execPipe[2] = {-1, -1};
    pid_t child = -1;
    if (pipe2(execPipe, O_CLOEXEC) != 0 || pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0 || (child = fork()) < 0) {
        // Kept because closing the pipe ends may change errno. The wake pipe is left to the
        // destructor.
        int error = errno;
        CloseFd(execPipe[0]);
        CloseFd(execPipe[1]);
        return testing::AssertionFailure() << "cannot start " << options.program << ": " << strerror(error);
    }
    if (child == 0) ExecChild(ends, options, vectors, execPipe[1]);
    pid = child;
    // The child holds the other copy of the writing end. Once this one is closed, the child's exec
    // closes the last and ExecFailed sees the end of file.
    close(execPipe[1]);
    if (line == LineSetup::Telnet) StartClient(*this, options, ends);
    // The harness must not keep a slave open, or the master would not report a hang-up when the
    // program ends. It follows StartClient, which takes over two of the descriptors.
    ends.Close();
    if (int error = 0; ExecFailed(execPipe[0], error)) {
        // No reader exists yet, so the child is reaped here. Setting both flags lets WaitExit and
        // WaitUntil return without waiting for a thread that was never started.
        waitpid(pid, &status, 0);
        reaped = drained = true;
        return testing::AssertionFailure() << "cannot start " << options.program << ": " << strerror(error);
    }
    StartEmulators(*this, options);
    reader = std::thread([this] { ReadLoop(); });
    return testing::AssertionSuccess();
}

// One pass closes what was asked for, queues due answers, sleeps in poll, reads and writes the
// masters, and checks for the program's exit. The lock is held all the while except during poll,
// so a test sees the state between two passes.
void DoorProcess::ReadLoop() {
    std::unique_lock guard(lock);
    while (!stop) {
        int64_t thisPass = ++pass;
        for (Terminal& terminal : terminals)
            if (terminal.closeRequested) {
                // The reader closes the master itself, so the descriptor cannot disappear or be
                // reused while it sits in poll. Input not yet sent is dropped with it.
                CloseFd(terminal.master);
                terminal.out.clear();
                terminal.closeRequested = false;
                ++changes;
                changed.notify_all();
            }
        for (Terminal& terminal : terminals) SendDueAnswers(terminal);
        // Room for the wake pipe and both terminals.
        pollfd fds[3];
        int count = 0;
        fds[count++] = {wakeFds[0], POLLIN, 0};
        // A hung-up master stays out of the poll set, since it would report POLLHUP at once each
        // time and turn the loop into a spin. It is still read below, once per pass. POLLOUT is
        // asked for only while something waits to be sent.
        for (Terminal& terminal : terminals)
            if (terminal.master >= 0 && !terminal.hungUp && !terminal.lent)
                fds[count++] = {terminal.master, short(POLLIN | (terminal.out.empty() ? 0 : POLLOUT)), 0};
        guard.unlock();
        poll(fds, nfds_t(count), kPassMs);
        char wake[64];
        // Empties the wake pipe so that many wakes cost one pass; the end is non-blocking, so the
        // loop stops when nothing is left.
        while (read(wakeFds[0], wake, sizeof wake) > 0) {
        }
        guard.lock();

        bool anything = false;
        for (Terminal& terminal : terminals) {
            // Checked again after poll, because LendLine or GiveAwayLine may have run while the
            // lock was free.
            if (terminal.master < 0 || terminal.lent) continue;
            // A master with no slave open is read again every pass: the program may open the line later.
            char buffer[4096];
            for (;;) {
                ssize_t n = read(terminal.master, buffer, sizeof buffer);
                if (n > 0) {
                    Feed(terminal, buffer, size_t(n));
                    terminal.hungUp = false;
                    terminal.lastDataPass = thisPass;
                    anything = true;
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                // EAGAIN means a slave is open but silent. The other results, such as EIO, mean no
                // slave is open now; hangUpPass is renewed in each pass this holds.
                if (n < 0 && errno == EAGAIN)
                    terminal.hungUp = false;
                else {
                    terminal.hungUp = true;
                    terminal.hangUpPass = thisPass;
                }
                break;
            }
            while (!terminal.out.empty()) {
                ssize_t n = write(terminal.master, terminal.out.data(), terminal.out.size());
                if (n > 0) {
                    // The pty may take only a part; the rest stays at the front for the next
                    // write. Write waits for this buffer to become empty.
                    terminal.out.erase(0, size_t(n));
                    anything = true;
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                break;  // full, or no slave open: try again next pass
            }
        }
        if (!reaped) {
            int st = 0;
            // Does not block. Only the reader reaps a started program, and the status is kept for
            // WaitExit and Describe.
            if (waitpid(pid, &st, WNOHANG) == pid) {
                status = st;
                reaped = true;
                reapedPass = thisPass;
                anything = true;
            }
        }
        // The exit alone is not enough, as the last output may still be in the pty. The program
        // counts as drained when each terminal still held here has either hung up or gone quiet
        // since.
        if (reaped && !drained) {
            bool done = true;
            for (Terminal& terminal : terminals) {
                if (terminal.master < 0 || terminal.lent) continue;
                // The pass must be a later one: a hang-up seen in pass 50 was read before waitpid
                // reported the exit in pass 50, so the one in pass 51 is the first that counts.
                bool hungUpSince = terminal.hungUp && terminal.hangUpPass > reapedPass;
                // Reaped in pass 50 with the last data in pass 53, the terminal counts as read out
                // from pass 63 on.
                bool quietSince = thisPass - std::max(reapedPass, terminal.lastDataPass) >= kQuietPasses;
                if (!hungUpSince && !quietSince) done = false;
            }
            if (done) {
                drained = true;
                anything = true;
            }
        }
        if (anything) {
            // WaitUntil compares this number with the one it saw, so a change made while it was
            // not waiting is not lost.
            ++changes;
            changed.notify_all();
        }
    }
}

void DoorProcess::Wake() {
    // A full pipe means the reader is being woken already.
    if (wakeFds[1] >= 0) [[maybe_unused]] ssize_t ignored = write(wakeFds[1], "x", 1);
}

std::string DoorProcess::Row(int row, Screen screen) const { return TrimRight(FullRow(row, screen)); }

std::string DoorProcess::FullRow(int row, Screen screen) const {
    std::lock_guard guard(lock);
    const Terminal& terminal = terminals[Index(screen)];
    // Rows and columns are counted from 1, as in terminal sequences. A row outside the screen or a
    // terminal without an emulator gives an empty text.
    if (terminal.vt == nullptr || row < 1 || row > kRows) return "";
    std::string text;
    for (int column = 0; column < kColumns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(terminal.screen, VTermPos{row - 1, column}, &cell);
        text += CellText(cell);
        // A wide character fills two cells; the second has no text of its own and is skipped.
        if (cell.width == 2) ++column;
    }
    return text;
}

Cell DoorProcess::CellAt(int row, int column, Screen screen) const {
    std::lock_guard guard(lock);
    const Terminal& terminal = terminals[Index(screen)];
    Cell result;
    // Outside the screen, or without an emulator, the caller gets a default Cell.
    if (terminal.vt == nullptr || row < 1 || row > kRows || column < 1 || column > kColumns) return result;
    VTermScreenCell cell{};
    vterm_screen_get_cell(terminal.screen, VTermPos{row - 1, column - 1}, &cell);
    result.ch = cell.chars[0] == 0 ? U' ' : char32_t(cell.chars[0]);
    result.bold = cell.attrs.bold;
    result.blink = cell.attrs.blink;
    result.reverse = cell.attrs.reverse;
    result.fg = PcColour(cell.fg, true);
    result.bg = PcColour(cell.bg, false);
    // Bold brightens the eight dark colours as on a PC: bold red, 4, becomes 12. Colours from 8 up
    // and the unknown -1 stay as they are.
    if (result.bold && result.fg >= 0 && result.fg < 8) result.fg += 8;
    return result;
}

Position DoorProcess::Cursor(Screen screen) const {
    std::lock_guard guard(lock);
    const Terminal& terminal = terminals[Index(screen)];
    if (terminal.vt == nullptr) return {};
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal.vt), &pos);
    // libvterm counts from 0, the tests from 1.
    return {pos.row + 1, pos.col + 1};
}

std::string DoorProcess::Raw(Screen screen) const {
    std::lock_guard guard(lock);
    // A copy, so the test can search it while the reader goes on appending.
    return terminals[Index(screen)].raw;
}

std::string DoorProcess::Dump(Screen screen) const {
    std::ostringstream out;
    // Cursor and Row each take the lock for themselves, so the caller must not hold it. If the
    // program is drawing, the rows may come from slightly different moments.
    Position cursor = Cursor(screen);
    out << Name(screen) << " screen (cursor at " << cursor.row << "," << cursor.column << "):\n";
    std::vector<std::string> rows;
    for (int row = 1; row <= kRows; ++row) rows.push_back(Row(row, screen));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    if (rows.empty()) out << "  (blank)\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows 1 to 9 get a leading space, which keeps the bars in one column.
        out << (i < 9 ? " " : "") << i + 1 << "|" << rows[i] << "\n";
    }
    return out.str();
}

std::string DoorProcess::Describe() const {
    std::ostringstream out;
    ExitResult state;
    {
        // The lock covers only the copying of the state; it is free again before Dump and Raw take
        // it.
        std::lock_guard guard(lock);
        state.ended = reaped;
        if (reaped && WIFEXITED(status)) state.code = WEXITSTATUS(status);
        if (reaped && WIFSIGNALED(status)) state.signal = WTERMSIG(status);
    }
    out << "\nprogram " << pid << ": " << state.Describe() << "\n" << Dump(Screen::Caller);
    std::string raw = Raw(Screen::Caller);
    constexpr size_t kTail = 400;
    // Only the last 400 bytes are shown, and at most the last 2000 of the log, so a flood does not
    // bury the message.
    out << "last caller bytes: " << Escaped(raw.size() > kTail ? raw.substr(raw.size() - kTail) : raw) << "\n";
    if (line != LineSetup::Stdio) out << Dump(Screen::Sysop);
    std::string log = StderrLog();
    if (!log.empty()) out << "stderr:\n" << (log.size() > 2000 ? log.substr(log.size() - 2000) : log) << "\n";
    return out.str();
}

std::string DoorProcess::StderrLog() const {
    if (line != LineSetup::Stdio || folder.empty()) return "";
    return ReadFile(folder + "/" + kStderrLogName);
}

// The condition runs without the lock, so it may call the queries that take it. It is tested at
// least once, even with a deadline already past.
testing::AssertionResult DoorProcess::WaitUntil(const std::function<bool()>& condition, std::string_view what,
                                                double seconds) {
    auto deadline = DeadlineIn(seconds);
    for (;;) {
        int64_t seen;
        bool ended;
        {
            std::lock_guard guard(lock);
            // Both values are read before the condition is tested. Output arriving during the test
            // then makes the wait below return at once, and when the end was already seen, the
            // test covers the final screen.
            seen = changes;
            ended = drained || pid < 0;
        }
        if (condition()) return testing::AssertionSuccess();
        // A process the program left (or the door under a wrapper) may still draw.
        if (ended && SessionProcesses().empty())
            return testing::AssertionFailure() << what << ": never, the program has ended" << Describe();
        if (SteadyClock::now() >= deadline)
            return testing::AssertionFailure() << what << ": not within " << seconds << " s" << Describe();
        std::unique_lock guard(lock);
        // Waking without a change lets conditions on something else, such as a file, be noticed
        // within 200 ms. After the program's end it is 20 ms, because remaining processes are
        // found only by looking.
        auto until = std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(ended ? 20 : 200));
        changed.wait_until(guard, until, [&] { return changes != seen; });
    }
}

testing::AssertionResult DoorProcess::WaitForText(std::string_view utf8, Screen screen, double seconds) {
    // The text is looked for row by row, so one that wraps onto the next row is not found. FullRow
    // keeps trailing spaces, so they can be part of the text.
    std::string text(utf8);
    return WaitUntil(
        [&] {
            for (int row = 1; row <= kRows; ++row)
                if (FullRow(row, screen).find(text) != std::string::npos) return true;
            return false;
        },
        std::string(Name(screen)) + " screen showing \"" + text + "\"", seconds);
}

testing::AssertionResult DoorProcess::WaitForRaw(std::string_view bytes, size_t from, Screen screen,
                                                 double seconds) {
    std::string wanted(bytes);
    return WaitUntil(
        [&] {
            // Taking the lock here avoids copying the whole record for each test, as Raw would do.
            std::lock_guard guard(lock);
            const std::string& raw = terminals[Index(screen)].raw;
            // A match must begin at or after the offset, so a test can take the size first and
            // then ignore what was shown earlier.
            return raw.size() >= from && raw.find(wanted, from) != std::string::npos;
        },
        std::string(Name(screen)) + " bytes from offset " + std::to_string(from) + " holding \"" +
            Escaped(wanted) + "\"",
        seconds);
}

ExitResult DoorProcess::WaitExit(double seconds) {
    ExitResult result;
    std::unique_lock guard(lock);
    if (pid < 0) return result;
    // Waits for drained rather than reaped, so the screens are complete when this returns. The
    // second case is a failed start, which has no reader. If the time runs out after the exit but
    // before the draining, the exit is still reported.
    changed.wait_until(guard, DeadlineIn(seconds), [&] { return drained || (reaped && !reader.joinable()); });
    if (!reaped) return result;
    result.ended = true;
    if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

testing::AssertionResult DoorProcess::WaitSessionEnd(double seconds) {
    auto deadline = DeadlineIn(seconds);
    while (!SessionProcesses().empty()) {
        // NoStrayProcess scans again, so this can still succeed if the last process has gone since
        // the loop's check.
        if (SteadyClock::now() >= deadline) return NoStrayProcess() << " after " << seconds << " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult DoorProcess::ExitsWith(int code, double seconds) {
    ExitResult result = WaitExit(seconds);
    // Death by a signal never matches, whatever code is expected.
    if (result.ended && result.signal == 0 && result.code == code) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected exit code " << code << ", " << result.Describe() << Describe();
}

// The queue function runs under the lock and adds to the terminal's output; the reader does the
// sending. Success means the pty took everything queued, not that the program has read it.
testing::AssertionResult DoorProcess::Write(Screen screen, const std::function<void(Terminal&)>& queue) {
    Terminal& terminal = terminals[Index(screen)];
    std::unique_lock guard(lock);
    if (terminal.master < 0 || terminal.closeRequested)
        return testing::AssertionFailure() << "the " << Name(screen) << " terminal is not there";
    if (terminal.lent) return testing::AssertionFailure() << "the " << Name(screen) << " line is lent out";
    queue(terminal);
    Wake();
    bool sent = changed.wait_until(guard, DeadlineIn(kDeadlineSeconds),
                                   [&] { return terminal.out.empty() || terminal.master < 0; });
    if (sent && terminal.master >= 0) return testing::AssertionSuccess();
    // Describe takes the lock itself, so it must be free here.
    guard.unlock();
    return testing::AssertionFailure() << "the " << Name(screen) << " pty did not take the bytes" << Describe();
}

testing::AssertionResult DoorProcess::Send(std::string_view bytes) {
    return Write(Screen::Caller, [&](Terminal& terminal) { terminal.out.append(bytes); });
}

testing::AssertionResult DoorProcess::TypeSysop(std::string_view bytes) {
    return Write(Screen::Sysop, [&](Terminal& terminal) { terminal.out.append(bytes); });
}

testing::AssertionResult DoorProcess::TypeSysopKey(VTermKey key, VTermModifier mod) {
    // The emulator encodes the key according to the modes the program has set, and CollectAnswer
    // puts the bytes into the output buffer.
    return Write(Screen::Sysop, [&](Terminal& terminal) { vterm_keyboard_key(terminal.vt, key, mod); });
}

bool DoorProcess::LateAnswersPending() const {
    std::lock_guard guard(lock);
    return !terminals[kCaller].lateAnswers.empty();
}

std::string DoorProcess::TelnetCommands() const {
    if (!telnet) return {};
    // The client has a lock of its own, separate from the door's.
    std::lock_guard guard(telnet->lock);
    return telnet->commands;
}

std::string DoorProcess::TelnetAnswers() const {
    if (!telnet) return {};
    std::lock_guard guard(telnet->lock);
    return telnet->answers;
}

void DoorProcess::HangUp() { CloseTerminal(Screen::Caller); }

void DoorProcess::CloseTerminal(Screen screen) {
    Terminal& terminal = terminals[Index(screen)];
    std::unique_lock guard(lock);
    // Nothing to do if the terminal is closed already, or if no reader runs to carry the request
    // out.
    if (terminal.master < 0 || !reader.joinable()) return;
    terminal.closeRequested = true;
    Wake();
    // The reader closes it at its next pass; bounded all the same, like every wait here.
    changed.wait_until(guard, DeadlineIn(kDeadlineSeconds), [&] { return terminal.master < 0; });
}

int DoorProcess::LendLine() {
    std::lock_guard guard(lock);
    Terminal& terminal = terminals[kCaller];
    if (terminal.master < 0 || terminal.closeRequested || terminal.lent) return -1;
    // The duplicate belongs to the borrower, who closes it; the harness keeps its own master for
    // ReturnLine.
    int fd = fcntl(terminal.master, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The flag belongs to the open line, which both descriptors share; the reader leaves it alone now.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here on the reader neither polls nor reads the line, so the borrower gets all the
    // bytes. They do not reach the raw record or the screen.
    terminal.lent = true;
    return fd;
}

void DoorProcess::ReturnLine() {
    std::lock_guard guard(lock);
    Terminal& terminal = terminals[kCaller];
    if (!terminal.lent) return;
    terminal.lent = false;
    // Must be restored before the reader touches the line again, since it reads until EAGAIN with
    // the lock held.
    if (terminal.master >= 0) SetNonBlocking(terminal.master);
    Wake();
}

// Unlike LendLine this hands over the master itself, and for good: the caller must close it. The
// terminal then counts as gone, so a waiting Write fails and the draining no longer looks at it.
int DoorProcess::GiveAwayLine() {
    std::lock_guard guard(lock);
    Terminal& terminal = terminals[kCaller];
    if (terminal.master < 0 || terminal.closeRequested) return -1;
    int fd = terminal.master;
    terminal.master = -1;
    terminal.lent = false;
    terminal.out.clear();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ++changes;
    changed.notify_all();
    return fd;
}

void DoorProcess::Signal(int sig) {
    std::lock_guard guard(lock);
    // Once the program is reaped its pid may be given to another process, so no signal is sent
    // then. The lock keeps the reader from reaping between the check and the kill.
    if (pid > 0 && !reaped) kill(pid, sig);
}

void DoorProcess::SignalGroup(int sig) {
    if (pid > 0) kill(-pid, sig);
}

std::vector<pid_t> DoorProcess::SessionProcesses() const {
    std::vector<pid_t> found;
    // Without this check an unstarted door would go on to compare with -1.
    if (pid <= 0) return found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t p = pid_t(std::stol(name));
        ProcStat stat;
        // A process may vanish between the listing and the read, and a zombie has already ended;
        // neither counts as running.
        if (!ReadProcStat(p, stat) || stat.state == 'Z' || stat.state == 'X') continue;
        // Either match is enough: a child that made its own group is still found by the session.
        if (stat.session == pid || stat.group == pid) found.push_back(p);
    }
    return found;
}

testing::AssertionResult DoorProcess::NoStrayProcess() const {
    std::vector<pid_t> left = SessionProcesses();
    if (left.empty()) return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    failure << "processes left in the session of " << pid << ":";
    for (pid_t p : left) failure << "\n  " << p << " " << CommandLine(p);
    return failure;
}

// Copies the two programs into the test's folder and returns the copies' folder. mkdtemp creates
// the folder for its owner alone, so it is opened to 0755 first; otherwise another user could not
// reach the copies. Failures come as filesystem exceptions.
std::string ProgramsForAnyUser(const TempDir& dir) {
    namespace fs = std::filesystem;
    fs::permissions(dir.path, fs::perms(0755));
    std::string bin = dir.Path("bin");
    fs::create_directories(bin);
    fs::permissions(bin, fs::perms(0755));
    for (const char* program : {TROVANDER_BIN, DSZ_BIN}) {
        std::string copy = bin + "/" + fs::path(program).filename().string();
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms(0755));
    }
    return bin;
}

TempDir::TempDir() {
    std::string label = "e2e";
    // Outside a running test there is no test info, and the label stays "e2e".
    if (const auto* test = testing::UnitTest::GetInstance()->current_test_info())
        label = std::string(test->test_suite_name()) + "." + test->name();
    // Names of parameterised tests contain slashes, which would otherwise turn into folders that
    // do not exist.
    for (char& c : label)
        if (!isalnum(uint8_t(c)) && c != '.' && c != '_') c = '_';
    std::string pattern = "/tmp/trovander-" + label.substr(0, 100) + "-XXXXXX";
    // mkdtemp replaces the six X in place, so the pattern holds the real name afterwards. On
    // failure path stays empty and the destructor deletes nothing.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << strerror(errno);
        return;
    }
    path = pattern;
}

TempDir::~TempDir() {
    if (path.empty()) return;
    const char* keep = getenv("KEEP_E2E");
    // Unset, empty or "0" means delete; other values keep the folder and print where it is.
    if (keep != nullptr && *keep != '\0' && std::string(keep) != "0") {
        fprintf(stderr, "kept %s\n", path.c_str());
        return;
    }
    // With the error code given, a failed removal does not throw out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

std::string TempDir::Path(std::string_view name) const { return path + "/" + std::string(name); }

void WriteFile(const std::string& path, std::string_view bytes) {
    std::error_code error;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    // Closed before the check, because an error such as a full disk may only show when the buffer
    // is written out. The failure is recorded but does not stop the test.
    file.close();
    if (!file) ADD_FAILURE() << "cannot write " << path;
}

// Only standard output comes through the pipe. For err to be filled, the command itself must
// redirect its standard error to stderrPath, which is read after the command has ended.
ShellRun RunShell(const std::string& command, const std::string& stderrPath) {
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
    int status = pclose(pipe);
    // A command killed by a signal leaves the code at its default.
    if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
    if (!stderrPath.empty()) run.err = ReadFile(stderrPath);
    return run;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads like an empty one. The /proc readers rely on this when a
    // process has gone.
    if (!file) return "";
    std::ostringstream text;
    // Copies to the end of the stream instead of asking for the size first, which matters for
    // /proc files, whose size is given as 0.
    text << file.rdbuf();
    return text.str();
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a link to a missing target still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::string FromCp437(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        auto byte = uint8_t(c);
        // The same conversion Feed makes for the caller's screen, so the result can be compared
        // with its rows.
        text += byte < 0x80 ? std::string(1, c) : Utf8(Cp437ToUnicode(byte));
    }
    return text;
}

size_t Count(std::string_view text, std::string_view what) {
    size_t n = 0;
    // The search goes on behind each match, so overlapping ones are not counted: "aa" occurs once
    // in "aaa".
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string Escaped(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        auto byte = uint8_t(c);
        if (byte == '\r')
            text += "\\r";
        else if (byte == '\n')
            text += "\\n";
        else if (byte == 0x1B)
            text += "\\e";
        else if (byte == '\\')
            text += "\\\\";
        else if (byte >= 0x20 && byte < 0x7F)
            text += c;
        else {
            char hex[8];
            // Always two digits: byte 7 becomes \x07 and byte 176 becomes \xB0.
            snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        }
    }
    return text;
}

}  // namespace e2e
