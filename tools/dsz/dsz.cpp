// The transfer front-end the door runs as "dsz port N handshake both sz FILE": it sends the file over
// its standard input and output with the engine for the protocol and appends the outcome to the log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "dos/DosFiles.h"
#include "dsz/DszArgs.h"
#include "dsz/DszLog.h"
#include "dsz/Engine.h"
#include "serial/LineSignals.h"

namespace {

void Complain(const std::string& why) {
    std::string text = "dsz: " + why + "\r\n";
    (void)!write(STDERR_FILENO, text.data(), text.size());
}

bool SameFile(int a, int b) {
    struct stat first {}, second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// A closed standard descriptor would be taken by the next pipe and turn up where the engine writes.
// A standard error that is the caller's line would put the engine's progress text into the transfer.
void KeepStandardDescriptorsApart() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDWR);
    if (SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO)) {
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDERR_FILENO);
            close(quiet);
        }
    }
}

int Finish(const DszLogLine& line, int exitCode) {
    std::string why;
    if (!AppendDszLog(line, why)) {
        Complain(why);
        return exitCode != 0 ? exitCode : 1;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    KeepStandardDescriptorsApart();
    // dsz only relays and waits: its calls are restarted.
    LineSignals::Install(LineSignals::Interrupted::restartCalls);

    std::vector<std::string> args(argv + 1, argv + argc);
    DszLogLine line;
    line.bps = LineBps();

    DszRequest request = ParseDszArgs(args);
    if (request.protocol == nullptr) {
        Complain(request.problem);
        Complain(kDszUsage);
        line.name = args.empty() ? "-" : DosLogName(args.back());
        return Finish(line, 2);
    }
    const DszProtocol& protocol = *request.protocol;
    line.blockSize = protocol.blockSize;

    std::string path = ResolveDosName(request.file);
    line.name = DosLogName(path);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        Complain(request.file + ": " + std::strerror(errno));
        return Finish(line, 1);
    }
    if (!S_ISREG(info.st_mode)) {
        Complain(request.file + ": not a file");
        return Finish(line, 1);
    }
    if (access(path.c_str(), R_OK) != 0) {
        Complain(request.file + ": " + std::strerror(errno));
        return Finish(line, 1);
    }
    long size = long(info.st_size);

    EngineResult result = RunEngine(protocol, path);
    if (!result.started) Complain(result.whyNotStarted);
    bool carrierLost = result.hungUp || LineSignals::Received() == SIGHUP || LineHungUp();
    line.code = DszOutcomeCode(protocol.logCode, result.succeeded, result.bytesSent, size, carrierLost);
    bool sent = line.code == protocol.logCode;
    line.bytes = sent ? size : std::min(result.bytesSent, size);
    line.cps = DszCps(line.bytes, result.elapsedMs);
    line.errors = result.retries;
    if (result.stalled) Complain(line.name + ": no progress for " + std::to_string(result.stallSeconds) + " s, stopped");
    if (result.started && !sent) Complain(line.name + (carrierLost ? ": carrier lost" : ": not sent"));
    return Finish(line, sent ? 0 : 1);
}
