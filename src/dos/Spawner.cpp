// The process spawner: a program found on PATH (the running program's folder first), started from an
// argument vector without a shell on the descriptors it is given (base/ChildProcess.h), waited for with
// a bound, the line signals passed on to it, and the sysop's terminal handed to it and taken back
// through the hand-over its owner installed.
#include "dos/Spawner.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ChildProcess.h"
#include "base/Text.h"
#include "dos/DosFiles.h"
#include "serial/LineSignals.h"
#include "serial/SerialPort.h"

namespace {

constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
constexpr int kKillGraceMs = 5000;

// The sysop's terminal's owner says how it is handed over; until it does, there is none.
TerminalHandover installedHandover;

// The sysop's terminal handed to a program for as long as this lives, and taken back however the run
// ends.
struct HandedOver {
    HandedTerminal terminal = installedHandover.handOver ? installedHandover.handOver() : HandedTerminal{};
    HandedOver() = default;
    HandedOver(const HandedOver&) = delete;
    HandedOver& operator=(const HandedOver&) = delete;
    ~HandedOver() {
        if (terminal.handed && installedHandover.takeBack) installedHandover.takeBack();
    }
};

// Said on the sysop's terminal, which at this point is handed over and shows plain text; with no
// sysop terminal nobody is there to read it.
void Report(const HandedTerminal& terminal, const std::string& text) {
    if (!terminal.handed) return;
    std::string line = text + "\r\n";
    (void)!write(terminal.outFd, line.data(), line.size());
}

bool IsProgram(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string RunningProgramFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    return FolderOf(std::string(path, size_t(length)));
}

// A descriptor the door has made non-blocking would give the program EAGAIN for "no byte yet"; it gets
// them blocking for the run and the door's setting back afterwards.
struct BlockingForTheRun {
    struct SavedFlags {
        int fd, flags;
    };
    std::vector<SavedFlags> saved;
    explicit BlockingForTheRun(const std::array<int, 3>& fds) {
        for (int fd : fds) {
            if (fd < 0 || std::any_of(saved.begin(), saved.end(), [&](const SavedFlags& s) { return s.fd == fd; }))
                continue;
            int flags = fcntl(fd, F_GETFL);
            if (flags >= 0 && (flags & O_NONBLOCK)) {
                fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
                saved.push_back({fd, flags});
            }
        }
    }
    ~BlockingForTheRun() {
        for (const SavedFlags& s : saved) fcntl(s.fd, F_SETFL, s.flags);
    }
};

// As with system(): a Ctrl-C at the sysop's terminal is for the program, not for the door that waits for
// it in the same process group.
struct InterruptsForTheProgram {
    struct sigaction oldInt {}, oldQuit {};
    InterruptsForTheProgram() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGINT, &ignore, &oldInt);
        sigaction(SIGQUIT, &ignore, &oldQuit);
    }
    ~InterruptsForTheProgram() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
    }
};

// Run path with args on the given standard descriptors (-1: /dev/null) and wait for it; 0, or the
// errno of what kept it from starting. ownSession: a session of its own, without a controlling
// terminal (see RunShell).
int Spawn(const HandedTerminal& terminal, const std::string& path, const std::vector<std::string>& args,
          const std::array<int, 3>& standard, const ProgramOptions& options, bool ownSession = false) {
    // What the door has written to the caller goes out first: the program may take the line over, and
    // the caller looks at that text while it runs.
    SerialPort::Flush();
    BlockingForTheRun blocking(standard);
    InterruptsForTheProgram interrupts;
    ChildProcess child;
    ChildStart start = StartChild(child, {.program = path,
                                          .arguments = args,
                                          .environment = options.environment,
                                          .standard = standard,
                                          .ownSession = ownSession,
                                          .failurePrefix = args[0] + ": ",
                                          .passSignalsTo = LineSignals::ForwardTo});
    if (start.stage == ChildStart::running)
        WaitForChild(child, {.boundMs = int64_t(options.timeoutSeconds) * 1000, .graceMs = kKillGraceMs});
    else if (start.stage != ChildStart::failedInChild)  // the child has said why on its standard error
        Report(terminal, args[0] + ": " + strerror(start.error));
    return start.error;
}

}  // namespace

std::string FindProgram(const std::string& word) {
    if (word.find_first_of("/\\") != std::string::npos) {
        std::string path = ResolveDosName(word);
        return IsProgram(path) ? path : "";
    }
    std::vector<std::string> folders{RunningProgramFolder()};
    for (const std::string& entry : PathEntries(kDefaultPath)) folders.push_back(entry);
    for (const std::string& folder : folders) {
        // An empty entry would mean the current folder, where callers' files live; it is not searched.
        if (folder.empty()) continue;
        std::string path = ResolveDosName(folder + "/" + word);
        if (IsProgram(path)) return path;
    }
    return "";
}

std::vector<std::string> PathEntries(const char* unset) {
    const char* variable = getenv("PATH");
    const std::string search = variable ? variable : unset;
    std::vector<std::string> entries;
    for (size_t start = 0; start <= search.size();) {
        size_t colon = search.find(':', start);
        if (colon == std::string::npos) colon = search.size();
        entries.push_back(search.substr(start, colon - start));
        start = colon + 1;
    }
    return entries;
}

int RunProgram(const std::vector<std::string>& words, const ProgramOptions& options) {
    if (words.empty() || words[0].empty()) return 0;
    for (const std::string& w : words)
        if (w.find('\0') != std::string::npos) return 0;
    HandedOver handedOver;
    const HandedTerminal& terminal = handedOver.terminal;
    std::string path = FindProgram(words[0]);
    if (path.empty()) {
        Report(terminal, words[0] + ": Bad command or file name");
        return 0;
    }
    int err = terminal.handed ? terminal.outFd : -1;
    return Spawn(terminal, path, words, {SerialPort::InputFd(), SerialPort::OutputFd(), err}, options);
}

// On the door's own terminal the shell is a job of the door's session, with the job control the
// terminal gives it. An attached console's terminal is the controlling terminal of the sysop's own login
// session, which no other session can take; there the shell runs in a session of its own without a
// controlling terminal (so no /dev/tty leads to the caller's line), and so without job control.
void RunShell(int timeoutSeconds) {
    HandedOver handedOver;
    const HandedTerminal& terminal = handedOver.terminal;
    if (!terminal.handed) return;
    const char* shell = getenv("SHELL");
    std::string path = shell && *shell ? shell : "/bin/sh";
    int err = terminal.attached || !isatty(STDERR_FILENO) ? terminal.outFd : STDERR_FILENO;
    Spawn(terminal, path, {path}, {terminal.inFd, terminal.outFd, err}, {.timeoutSeconds = timeoutSeconds},
          terminal.attached);
}

void SetTerminalHandover(const TerminalHandover& handover) { installedHandover = handover; }
