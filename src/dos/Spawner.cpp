// The process spawner: a program found on PATH (the running program's folder first), started from an
// argument vector without a shell on the descriptors it is given, waited for with a bound, the line
// signals passed on to it, and the sysop's terminal handed to it and taken back.
#include "dos/Spawner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/Clock.h"
#include "console/LocalTerminal.h"
#include "dos/DosFiles.h"
#include "base/Text.h"
#include "serial/LineSignals.h"
#include "serial/SerialPort.h"

namespace {

constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
constexpr int kKillGraceMs = 5000;
constexpr int kPollWithoutPidfdMs = 50;

// Said on the sysop's terminal, which at this point is handed over and shows plain text; with no
// sysop terminal nobody is there to read it.
void Report(const std::string& text) {
    if (!LocalTerminalActive()) return;
    std::string line = text + "\r\n";
    (void)!write(LocalTerminalOutputFd(), line.data(), line.size());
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

void WaitFor(pid_t pid, int timeoutSeconds) {
    int status;
    if (timeoutSeconds <= 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return;
    }
    // A descriptor that becomes readable when the child ends lets the wait sleep until then.
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    Clock& clock = TheClock();
    int64_t deadline = clock.MonotonicMs() + int64_t(timeoutSeconds) * 1000;
    int stage = 0;  // 0: running, 1: sent SIGTERM, 2: sent SIGKILL
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        int64_t now = clock.MonotonicMs();
        if (now >= deadline && stage < 2) {
            kill(pid, stage == 0 ? SIGTERM : SIGKILL);
            ++stage;
            deadline = now + kKillGraceMs;
            continue;
        }
        if (stage == 2) {
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        int waitMs = int(std::min<int64_t>(deadline - now, INT32_MAX));
        pollfd ended{pidfd, POLLIN, 0};
        clock.Poll(&ended, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? waitMs : std::min(waitMs, kPollWithoutPidfdMs));
    }
    if (pidfd >= 0) close(pidfd);
}

// Closes every descriptor from `from` on except the ones in keep (any order, -1 ignored).
void CloseAllBut(int from, const int keep[], int count) {
    int sorted[4];
    int n = 0;
    for (int i = 0; i < count && n < 4; ++i) {
        if (keep[i] < from) continue;
        int at = n++;
        for (; at > 0 && sorted[at - 1] > keep[i]; --at) sorted[at] = sorted[at - 1];
        sorted[at] = keep[i];
    }
    unsigned next = unsigned(from);
    for (int i = 0; i <= n; ++i) {
        unsigned end = i < n ? unsigned(sorted[i]) : ~0U;
        if (end > next && close_range(next, end - 1, 0) != 0) {
            rlimit limit{};
            unsigned last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? unsigned(limit.rlim_cur)
                                                                                            : 65536;
            for (unsigned fd = next; fd < std::min(end, last); ++fd) close(int(fd));
        }
        if (i < n) next = unsigned(sorted[i]) + 1;
    }
}

[[noreturn]] void ChildFailed(int err, const char* failure, int reportFd) {
    (void)!write(reportFd, &err, sizeof err);
    const char* why = strerrordesc_np(err);
    if (!why) why = "cannot be started";
    (void)!write(STDERR_FILENO, failure, strlen(failure));
    (void)!write(STDERR_FILENO, why, strlen(why));
    (void)!write(STDERR_FILENO, "\r\n", 2);
    _exit(127);
}

// The child's side between fork and exec: only calls that are safe there. The program gets the three
// descriptors it is given and nothing else, and the door's other descriptors are closed before any is
// copied, so that a low limit on open files still leaves room for the copies. A failure goes to the
// door as an errno on reportFd (closed at exec).
// ownSession: a session of its own, without a controlling terminal (see RunShell).
[[noreturn]] void StartChild(const char* path, char* const argv[], char* const envp[], const int given[3],
                             const char* failure, int reportFd, bool ownSession) {
    auto fail = [&](int err) { ChildFailed(err, failure, reportFd); };
    if (ownSession && setsid() < 0) fail(errno);
    int from[3] = {given[0], given[1], given[2]};
    const int keep[4] = {from[0], from[1], from[2], reportFd};
    CloseAllBut(3, keep, 4);
    // A standard descriptor that is to become another one would be overwritten before its turn: it is
    // moved above the three first.
    for (int i = 0; i < 3; ++i)
        if (from[i] < 3 && from[i] != i && (from[i] = fcntl(from[i], F_DUPFD_CLOEXEC, 3)) < 0) fail(errno);
    for (int i = 0; i < 3; ++i) {
        if (from[i] == i) {
            if (fcntl(i, F_SETFD, 0) != 0) fail(errno);
        } else if (dup2(from[i], i) < 0) {
            fail(errno);
        }
    }
    const int keepReport[1] = {reportFd};
    CloseAllBut(3, keepReport, 1);
    // The door's own handlers and ignored signals (SIGPIPE, the line signals) are not the program's.
    LineSignals::RestoreDefaultsInChild();
    execve(path, argv, envp);
    ChildFailed(errno, failure, reportFd);
}

// The door's environment with the settings ("NAME=value") made for one program put over it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& setting) {
            size_t nameEnd = setting.find('=');
            return text.substr(0, nameEnd + 1) == std::string_view(setting).substr(0, nameEnd + 1);
        });
        if (!replaced) environment.emplace_back(text);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Run path with args on the given standard descriptors (-1: /dev/null) and wait for it; 0, or the
// errno of what kept it from starting.
int Spawn(const std::string& path, const std::vector<std::string>& args, int in, int out, int err,
          const ProgramOptions& options, bool ownSession = false) {
    // What the door has written to the caller goes out first: the program may take the line over, and
    // the caller looks at that text while it runs.
    SerialPort::Flush();
    bool needsNull = in < 0 || out < 0 || err < 0;
    int devNull = needsNull ? open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
    int from[3] = {in < 0 ? devNull : in, out < 0 ? devNull : out, err < 0 ? devNull : err};
    int report[2] = {-1, -1};
    if (from[0] < 0 || from[1] < 0 || from[2] < 0 || pipe2(report, O_CLOEXEC) != 0) {
        int why = errno;
        Report(args[0] + ": " + strerror(why));
        if (devNull >= 0) close(devNull);
        return why;
    }
    std::vector<char*> argv = Pointers(args);
    std::vector<std::string> environment = EnvironmentWith(options.environment);
    std::vector<char*> envp = Pointers(environment);
    std::string failure = args[0] + ": ";

    // A descriptor the door has made non-blocking would give the program EAGAIN for "no byte yet";
    // it gets them blocking for the run and the door's setting back afterwards.
    struct SavedFlags {
        int fd, flags;
    };
    std::vector<SavedFlags> saved;
    for (int fd : from) {
        if (fd == devNull || std::any_of(saved.begin(), saved.end(), [&](const SavedFlags& s) { return s.fd == fd; }))
            continue;
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK)) {
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            saved.push_back({fd, flags});
        }
    }
    // As with system(): a Ctrl-C at the sysop's terminal is for the program, not for the door that
    // waits for it in the same process group.
    struct sigaction ignore {}, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    // A hang-up between the fork and the child's pid being known still reaches the child.
    LineSignals::Hold();
    pid_t pid = fork();
    if (pid == 0) StartChild(path.c_str(), argv.data(), envp.data(), from, failure.c_str(), report[1], ownSession);
    int startErrno = pid < 0 ? errno : 0;
    if (pid > 0) LineSignals::ForwardTo(pid);
    LineSignals::Release();
    close(report[1]);
    if (pid < 0) {
        Report(failure + strerror(startErrno));
    } else {
        // The report's end closes at exec: nothing to read means the program is running.
        ssize_t got;
        while ((got = read(report[0], &startErrno, sizeof startErrno)) < 0 && errno == EINTR) {
        }
        if (got != ssize_t(sizeof startErrno)) startErrno = 0;
        WaitFor(pid, options.timeoutSeconds);
        LineSignals::ForwardTo(0);
    }
    close(report[0]);

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    for (const SavedFlags& s : saved) fcntl(s.fd, F_SETFL, s.flags);
    if (devNull >= 0) close(devNull);
    return startErrno;
}

// The sysop's screen is handed to the program and taken back however the run ends.
struct TerminalHandover {
    bool active = LocalTerminalActive();
    TerminalHandover() {
        if (active) LocalTerminalSuspend();
    }
    ~TerminalHandover() {
        if (active) LocalTerminalResume();
    }
};

}  // namespace

std::string FindProgram(const std::string& word) {
    if (word.find_first_of("/\\") != std::string::npos) {
        std::string path = ResolveDosName(word);
        return IsProgram(path) ? path : "";
    }
    std::vector<std::string> folders{RunningProgramFolder()};
    const char* pathVariable = getenv("PATH");
    std::string search = pathVariable ? pathVariable : kDefaultPath;
    for (size_t start = 0; start <= search.size();) {
        size_t colon = search.find(':', start);
        if (colon == std::string::npos) colon = search.size();
        // An empty entry would mean the current folder, where callers' files live; it is not searched.
        if (colon > start) folders.push_back(search.substr(start, colon - start));
        start = colon + 1;
    }
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string path = ResolveDosName(folder + "/" + word);
        if (IsProgram(path)) return path;
    }
    return "";
}

int RunProgram(const std::vector<std::string>& words, const ProgramOptions& options) {
    if (words.empty() || words[0].empty()) return 0;
    for (const std::string& w : words)
        if (w.find('\0') != std::string::npos) return 0;
    TerminalHandover handover;
    std::string path = FindProgram(words[0]);
    if (path.empty()) {
        Report(words[0] + ": Bad command or file name");
        return 0;
    }
    return Spawn(path, words, SerialPort::InputFd(), SerialPort::OutputFd(),
                 handover.active ? LocalTerminalOutputFd() : -1, options);
}

// On the door's own terminal the shell is a job of the door's session, with the job control the
// terminal gives it. An attached console's terminal is the controlling terminal of the sysop's own login
// session, which no other session can take; there the shell runs in a session of its own without a
// controlling terminal (so no /dev/tty leads to the caller's line), and so without job control.
void RunShell(int timeoutSeconds) {
    if (!LocalTerminalActive()) return;
    const char* shell = getenv("SHELL");
    std::string path = shell && *shell ? shell : "/bin/sh";
    bool attached = LocalTerminalAttached();
    int in = LocalTerminalInputFd(), out = LocalTerminalOutputFd();
    int err = attached || !isatty(STDERR_FILENO) ? out : STDERR_FILENO;
    TerminalHandover handover;
    Spawn(path, {path}, in, out, err, {.timeoutSeconds = timeoutSeconds}, attached);
}
