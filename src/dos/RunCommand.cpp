// The command interpreter: the few DOS built-ins the door uses, and programs started straight from an
// argument vector (never through a shell, so no text of a drop file or configuration line can become
// shell syntax), with the caller's line as their standard input and output.
#include "dos/RunCommand.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "console/Clock.h"
#include "console/LocalTerminal.h"
#include "dos/DosFiles.h"
#include "serial/LineSignals.h"
#include "serial/SerialPort.h"
#include "session/Endings.h"

namespace {

constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
constexpr int kKillGraceMs = 5000;
constexpr int kPollWithoutPidfdMs = 50;

struct Word {
    std::string text;
    size_t offset;  // where it starts in the line, for the rest of an "if"
};

std::vector<Word> SplitWords(const std::string& line) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back({line.substr(start, i - start), start});
    }
    return words;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return text;
}

// Said on the sysop's terminal, which at this point is handed over and shows plain text; with no
// sysop terminal nobody is there to read it.
void Report(const std::string& text) {
    if (!LocalTerminalActive()) return;
    std::string line = text + "\r\n";
    (void)!write(STDOUT_FILENO, line.data(), line.size());
}

bool IsProgram(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string RunningProgramFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string exe(path, size_t(length));
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash == 0 ? 1 : slash);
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

// The child's side between fork and exec: only calls that are safe there.
[[noreturn]] void StartChild(const char* path, char* const argv[], const int from[3], const char* failure) {
    int high[3];
    for (int i = 0; i < 3; ++i)
        if ((high[i] = fcntl(from[i], F_DUPFD, 10)) < 0) _exit(127);
    for (int i = 0; i < 3; ++i)
        if (dup2(high[i], i) < 0) _exit(127);
    if (close_range(3, ~0U, 0) != 0) {
        rlimit limit{};
        int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? int(limit.rlim_cur) : 65536;
        for (int fd = 3; fd < last; ++fd) close(fd);
    }
    // The door's own handlers and ignored signals (SIGPIPE, the line signals) are not the program's.
    LineSignals::RestoreDefaultsInChild();
    execv(path, argv);
    const char* why = strerrordesc_np(errno);
    if (!why) why = "cannot be started";
    (void)!write(STDERR_FILENO, failure, strlen(failure));
    (void)!write(STDERR_FILENO, why, strlen(why));
    (void)!write(STDERR_FILENO, "\r\n", 2);
    _exit(127);
}

// Run path with args on the given standard descriptors (-1: /dev/null) and wait for it.
void Spawn(const std::string& path, const std::vector<std::string>& args, int in, int out, int err,
           int timeoutSeconds) {
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    int from[3] = {in < 0 ? devNull : in, out < 0 ? devNull : out, err < 0 ? devNull : err};
    if (from[0] < 0 || from[1] < 0 || from[2] < 0) {
        Report(args[0] + ": " + strerror(errno));
        if (devNull >= 0) close(devNull);
        return;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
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
    if (pid == 0) StartChild(path.c_str(), argv.data(), from, failure.c_str());
    int forkErrno = errno;
    if (pid > 0) LineSignals::ForwardTo(pid);
    LineSignals::Release();
    if (pid < 0) {
        Report(failure + strerror(forkErrno));
    } else {
        WaitFor(pid, timeoutSeconds);
        LineSignals::ForwardTo(0);
    }

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    for (const SavedFlags& s : saved) fcntl(s.fd, F_SETFL, s.flags);
    close(devNull);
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

void RunProgram(const std::vector<Word>& words, int timeoutSeconds) {
    TerminalHandover handover;
    std::string path = FindProgram(words[0].text);
    if (path.empty()) {
        Report(words[0].text + ": Bad command or file name");
        return;
    }
    std::vector<std::string> args;
    for (const Word& w : words) args.push_back(w.text);
    Spawn(path, args, SerialPort::InputFd(), SerialPort::OutputFd(), handover.active ? STDOUT_FILENO : -1,
          timeoutSeconds);
}

void RunShell(int timeoutSeconds) {
    if (!LocalTerminalActive()) return;
    const char* shell = getenv("SHELL");
    std::string path = shell && *shell ? shell : "/bin/sh";
    TerminalHandover handover;
    Spawn(path, {path}, STDIN_FILENO, STDOUT_FILENO, isatty(STDERR_FILENO) ? STDERR_FILENO : STDOUT_FILENO,
          timeoutSeconds);
}

// A malformed built-in does nothing: the door's own lines are fixed, and the sysop's screen is the
// door's while a built-in runs, so there is nowhere to show DOS's "Syntax error".
void RunIf(const std::string& line, const std::vector<Word>& words, int timeoutSeconds) {
    size_t i = 1;
    bool negate = i < words.size() && Upper(words[i].text) == "NOT";
    if (negate) ++i;
    if (i + 1 >= words.size() || Upper(words[i].text) != "EXIST") {
        return;
    }
    bool exists = DosFileExists(words[i + 1].text);
    if (exists != negate && i + 2 < words.size()) RunCommand(line.substr(words[i + 2].offset), timeoutSeconds);
}

void RunCopy(const std::string&, const std::vector<Word>& words, int) {
    if (words.size() != 3) {
        return;
    }
    // DOS copy says "File not found" for a missing source, whatever part of its path is missing.
    std::string source = ResolveDosName(words[1].text);
    if (!DosFileExists(source)) throw DoorError{53, 0};
    std::string bytes = ReadWholeFile(source);
    std::string target = ResolveDosName(words[2].text);
    struct stat st {};
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        target += "/" + source.substr(source.find_last_of('/') + 1);
    RewriteFile(target, bytes);
}

void RunDel(const std::string&, const std::vector<Word>& words, int) {
    if (words.size() != 2) {
        return;
    }
    std::string path = ResolveDosName(words[1].text);
    if (unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) ThrowDosError(errno, path);
}

struct BuiltIn {
    const char* keyword;
    void (*run)(const std::string& line, const std::vector<Word>& words, int timeoutSeconds);
};

constexpr BuiltIn kBuiltIns[] = {
    {"IF", RunIf},
    {"COPY", RunCopy},
    {"DEL", RunDel},
    {"ERASE", RunDel},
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

void RunProgram(const std::vector<std::string>& words, int timeoutSeconds) {
    if (words.empty() || words[0].empty()) return;
    for (const std::string& w : words)
        if (w.find('\0') != std::string::npos) return;
    std::vector<Word> program;
    for (const std::string& w : words) program.push_back({w, 0});
    RunProgram(program, timeoutSeconds);
}

void RunCommand(const std::string& line) { RunCommand(line, 0); }

void RunCommand(const std::string& line, int timeoutSeconds) {
    // No argument can hold a zero byte; such a line would run something other than it says.
    if (line.find('\0') != std::string::npos) return;
    std::vector<Word> words = SplitWords(line);
    if (words.empty()) {
        RunShell(timeoutSeconds);
        return;
    }
    std::string keyword = Upper(words[0].text);
    for (const BuiltIn& b : kBuiltIns)
        if (keyword == b.keyword) {
            b.run(line, words, timeoutSeconds);
            return;
        }
    RunProgram(words, timeoutSeconds);
}
