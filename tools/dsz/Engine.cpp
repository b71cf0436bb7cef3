// Starting the transfer engine (base/ChildProcess.h: fork and exec, no shell) behind the line relay, the
// hang-up signals passed on to it meanwhile, relaying its progress text to the sysop while reading it, and
// judging the line afterwards.
#include "Engine.h"

#include "DszLog.h"
#include "EngineOutput.h"
#include "LineRelay.h"
#include "base/ChildProcess.h"
#include "base/Clock.h"
#include "base/OwnedFd.h"
#include "serial/LineSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int kProgressPipeBytes = 1 << 20;
constexpr long kProgressBatchNs = 5'000'000;
// An engine whose receiver has died retries for minutes (sb for more than four); one that has sent no
// new byte for this long is stopped, as DSZ itself gives up on a dead line.
constexpr int kDefaultStallSeconds = 60;
constexpr int kStopGraceMs = 5000;

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the sysop's screen is gone; the transfer goes on
        data += n;
        size -= size_t(n);
    }
}

// The engine's command line: its words, then the file (a name that starts with "-" stays a file name).
std::vector<std::string> EngineArguments(const std::vector<std::string>& args, const std::string& file) {
    std::vector<std::string> arguments = args;
    arguments.push_back("--");
    arguments.push_back(file);
    return arguments;
}

bool HangUpCame() { return LineSignals::Received() != 0; }

std::string WhyNotStarted(const ChildStart& start, const std::string& engine) {
    switch (start.stage) {
    case ChildStart::noDescriptors:
        return std::string("cannot make a pipe: ") + std::strerror(start.error);
    case ChildStart::failedInChild:
        return "cannot run the engine " + engine + ": " + std::strerror(start.error);
    default:
        return HangUpCame() ? std::string("stopped before the engine started")
                            : "cannot start " + engine + ": " + std::strerror(start.error);
    }
}

int StallSeconds() {
    const char* value = getenv("DSZ_STALL_SECONDS");
    if (value == nullptr || *value == '\0') return kDefaultStallSeconds;
    char* end = nullptr;
    long seconds = std::strtol(value, &end, 10);
    return *end == '\0' && seconds > 0 && seconds <= 86400 ? int(seconds) : kDefaultStallSeconds;
}

// XModem and YModem wait for the caller's answer to every block, and each answer reaches the engine
// through the relay: the relay thread is woken, then the engine. On one CPU, the relay's write hands
// that CPU to the engine at once; spread over idle CPUs, every such wake-up waits for a sleeping CPU to
// come round (tens of microseconds on a virtual machine: a tenth of YModem's speed). The two take a few
// per cent of that CPU. ZModem streams, uses a CPU of its own, and keeps the scheduler's choice.
void ShareOneCpu() {
    int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // The calling thread's: the relay thread started after it and the engine forked after it inherit it.
    sched_setaffinity(0, sizeof one, &one);
}

}  // namespace

EngineResult RunEngine(const DszProtocol& protocol, const std::string& file) {
    const std::vector<std::string>& args = protocol.engineArgs;
    EngineResult result;
    // The pipes first: the relay takes what the limit on open files leaves.
    ChildProcess engine;
    OwnedFd progress, progressEnd;  // the engine's progress text: dsz reads it from progress
    if (!MakePipe(progress, progressEnd, O_CLOEXEC) || !PrepareChild(engine)) {
        result.whyNotStarted = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    // A relay finished on every way out below; the last one asks it whether the line was lost. ZModem,
    // the engine that streams, escapes XON and XOFF: only it may have them kept as flow control on a tty.
    LineRelay relay;
    struct RelayEnd {
        LineRelay& relay;
        ~RelayEnd() { FinishLineRelay(relay); }
    } relayEnd{relay};
    if (!OpenLineRelay(relay, LineFramingFromEnvironment(), protocol.streams)) {
        result.whyNotStarted = std::string("cannot make the engine's line: ") + std::strerror(errno);
        return result;
    }
    // The engine reports every block it sends; a pipe with room for a good many reports lets dsz read
    // them in batches (below) without the engine waiting on it.
    bool roomyPipe = fcntl(progressEnd.fd, F_SETPIPE_SZ, kProgressPipeBytes) >= kProgressPipeBytes;
    if (!protocol.streams) ShareOneCpu();
    // The engine's line in place of dsz's (LineRelay.h): its standard input the relay's socketpair, its
    // standard output that or the line itself. A hang-up that has come already starts nothing; one that
    // comes from the fork on is passed on to the engine. The progress marks dsz reads are the engine's
    // English ones.
    ChildStart start =
        StartChild(engine, {.program = args[0],
                            .searchPath = true,
                            .arguments = EngineArguments(args, file),
                            .environment = {"LC_ALL=C"},
                            .standard = {relay.engineEnd, relay.engineOut >= 0 ? relay.engineOut : relay.engineEnd,
                                         progressEnd.fd},
                            .cancelled = HangUpCame,
                            .passSignalsTo = LineSignals::ForwardTo});
    progressEnd.Close();
    if (start.stage != ChildStart::running) {
        result.whyNotStarted = WhyNotStarted(start, args[0]);
        return result;
    }
    StartLineRelay(relay);
    int64_t startMs = TheClock().MonotonicMs();
    result.started = true;

    EngineProgress seen;
    std::vector<char> buffer(kProgressPipeBytes);
    result.stallSeconds = StallSeconds();
    const int64_t stallMs = int64_t(result.stallSeconds) * 1000;
    int64_t lastProgressMs = startMs;
    long lastBytes = 0;
    for (;;) {
        int64_t now = TheClock().MonotonicMs();
        if (seen.bytesSent > lastBytes) {
            lastBytes = seen.bytesSent;
            lastProgressMs = now;
        }
        if (now - lastProgressMs >= stallMs) {
            result.stalled = true;
            StopChild(engine, kStopGraceMs);
            break;
        }
        pollfd text{progress.fd, POLLIN, 0};
        int ready = poll(&text, 1, int(lastProgressMs + stallMs - now));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        ssize_t n = read(progress.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        WriteAll(STDERR_FILENO, buffer.data(), size_t(n));
        ScanEngineOutput(seen, std::string_view(buffer.data(), size_t(n)));
        // Woken for every report, dsz would cost a fast engine a fifth of its speed; the sysop's screen
        // is no worse for seeing the reports in batches every few milliseconds.
        if (size_t(n) < buffer.size()) {
            timespec pause{0, roomyPipe ? kProgressBatchNs : kProgressBatchNs / 10};
            nanosleep(&pause, nullptr);
        }
    }
    progress.Close();
    int status = WaitForChild(engine);
    result.elapsedMs = TheClock().MonotonicMs() - startMs;
    FinishEngineOutput(seen);

    result.bytesSent = seen.bytesSent;
    result.retries = seen.retries;
    result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.hungUp = (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP) ||
                    (WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) || FinishLineRelay(relay);
    return result;
}

bool LineHungUp() {
    pollfd line{STDIN_FILENO, POLLIN, 0};
    if (poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR)) != 0) return true;
    // A device with modem lines tells by DCD; a pty has none and answers the ioctl with an error.
    int bits = 0;
    return isatty(STDIN_FILENO) && ioctl(STDIN_FILENO, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) == 0;
}

unsigned LineBps() {
    termios settings{};
    if (tcgetattr(STDIN_FILENO, &settings) != 0) return 38400;
    unsigned bps = BpsOfSpeed(cfgetospeed(&settings));
    return bps != 0 ? bps : 38400;
}
