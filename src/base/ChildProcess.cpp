// Child programs started and waited for: what is made before the fork, the child's side between fork and
// exec, the exec's report read back, and the waits.
#include "base/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/Clock.h"
#include "base/OwnedFd.h"

namespace {

constexpr int kPollWithoutPidfdMs = 50;

// The running program's environment with the settings ("NAME=value") made for one child put over it.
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

// What the child reads between fork and exec, made before the fork: no memory is allocated there.
struct ChildPlan {
    const ChildOptions& options;
    std::array<int, 3> from;
    int reportFd;
    std::vector<char*> argv;
    std::vector<std::string> environment;
    std::vector<char*> envp;
};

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

[[noreturn]] void ChildFailed(int err, const ChildPlan& plan) {
    (void)!write(plan.reportFd, &err, sizeof err);
    const std::string& prefix = plan.options.failurePrefix;
    if (!prefix.empty()) {
        const char* why = strerrordesc_np(err);
        if (!why) why = "cannot be started";
        (void)!write(STDERR_FILENO, prefix.data(), prefix.size());
        (void)!write(STDERR_FILENO, why, strlen(why));
        (void)!write(STDERR_FILENO, "\r\n", 2);
    }
    _exit(127);
}

// Every disposition back to the default and nothing blocked: the parent's handlers and ignored signals
// are not the program's.
void DefaultSignals() {
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The child's side between fork and exec: only calls that are safe there. The parent's other descriptors
// are closed before any is copied, so that a low limit on open files still leaves room for the copies.
// A failure goes to the parent as an errno on the report pipe (closed at exec).
[[noreturn]] void RunChild(const ChildPlan& plan) {
    auto fail = [&](int err) { ChildFailed(err, plan); };
    if (plan.options.ownSession && setsid() < 0) fail(errno);
    std::array<int, 3> from = plan.from;
    const int keep[4] = {from[0], from[1], from[2], plan.reportFd};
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
    const int keepReport[1] = {plan.reportFd};
    CloseAllBut(3, keepReport, 1);
    DefaultSignals();
    const char* program = plan.options.program.c_str();
    if (plan.options.searchPath)
        execvpe(program, plan.argv.data(), plan.envp.data());
    else
        execve(program, plan.argv.data(), plan.envp.data());
    ChildFailed(errno, plan);
}

void Reaped(ChildProcess& child, int status) {
    child.reaped = true;
    child.status = status;
    if (child.passSignalsTo) child.passSignalsTo(0);
}

// Whether the child ends (and is reaped) before the deadline on the clock. A descriptor that becomes
// readable when the child ends lets the wait sleep until then.
bool EndsBy(ChildProcess& child, int64_t deadline) {
    OwnedFd ended(int(syscall(SYS_pidfd_open, child.pid, 0)));
    Clock& clock = TheClock();
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid || (done < 0 && errno != EINTR)) {
            Reaped(child, status);
            return true;
        }
        int64_t now = clock.MonotonicMs();
        if (now >= deadline) return false;
        int waitMs = int(std::min<int64_t>(deadline - now, INT32_MAX));
        pollfd endedPoll{ended.fd, POLLIN, 0};
        bool have = ended.fd >= 0;
        clock.Poll(&endedPoll, have ? 1 : 0, have ? waitMs : std::min(waitMs, kPollWithoutPidfdMs));
    }
}

}  // namespace

bool PrepareChild(ChildProcess& child) {
    return child.reportRead.fd >= 0 || MakePipe(child.reportRead, child.reportWrite, O_CLOEXEC);
}

ChildStart StartChild(ChildProcess& child, const ChildOptions& options) {
    std::array<int, 3> from = options.standard;
    OwnedFd devNull;
    if (std::find(from.begin(), from.end(), -1) != from.end()) {
        devNull = OwnedFd(open("/dev/null", O_RDWR | O_CLOEXEC));
        if (devNull.fd < 0) return {ChildStart::noDescriptors, errno};
        for (int& fd : from)
            if (fd < 0) fd = devNull.fd;
    }
    if (!PrepareChild(child)) return {ChildStart::noDescriptors, errno};
    OwnedFd reportRead = std::move(child.reportRead), reportWrite = std::move(child.reportWrite);
    ChildPlan plan{options, from, reportWrite.fd, Pointers(options.arguments),
                   EnvironmentWith(options.environment), {}};
    plan.envp = Pointers(plan.environment);

    // Every signal waits until the child's pid is known: one that comes in between still reaches it.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    if (options.cancelled && options.cancelled()) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return {ChildStart::cancelled, ECANCELED};
    }
    pid_t pid = fork();
    if (pid == 0) RunChild(plan);
    int forkErrno = errno;
    if (pid > 0) {
        child.pid = pid;
        child.reaped = false;
        child.passSignalsTo = options.passSignalsTo;
        if (child.passSignalsTo) child.passSignalsTo(pid);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return {ChildStart::noFork, forkErrno};

    // The report's end closes at exec: nothing to read means the program is running.
    reportWrite.Close();
    int execErrno = 0;
    ssize_t got;
    while ((got = read(reportRead.fd, &execErrno, sizeof execErrno)) < 0 && errno == EINTR) {
    }
    if (got != ssize_t(sizeof execErrno)) return {ChildStart::running, 0};
    WaitForChild(child);
    return {ChildStart::failedInChild, execErrno};
}

int WaitForChild(ChildProcess& child, const ChildWait& wait) {
    if (child.reaped) return child.status;
    if (wait.boundMs > 0 && !EndsBy(child, TheClock().MonotonicMs() + wait.boundMs)) StopChild(child, wait.graceMs);
    if (!child.reaped) {
        int status = 0;
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        Reaped(child, status);
    }
    return child.status;
}

void StopChild(ChildProcess& child, int graceMs) {
    if (child.reaped) return;
    kill(child.pid, SIGTERM);
    if (!EndsBy(child, TheClock().MonotonicMs() + graceMs)) kill(child.pid, SIGKILL);
}

ChildProcess::~ChildProcess() {
    if (reaped) return;
    kill(pid, SIGKILL);
    WaitForChild(*this);
}
