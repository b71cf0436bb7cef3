// Measures the door on this machine, each figure beside a reference run in the same run: idle cost at
// the main menu, start-up to the intro, transfers through the door, the success screen after them, key
// latency, file display, shared records and memory. Prints one table in the README's form; it reports
// figures and never fails on a time.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "Receiver.h"
#include "door/Door.h"

using namespace bench;
namespace fs = std::filesystem;

namespace {

struct Options {
    int idleSeconds = 60;
    int startupRuns = 15;
    int noAnswerRuns = 3;
    int transferReps = 3;
    int displayReps = 5;
    int sessions = 100;
    int sessionsCpuSeconds = 20;
    size_t transferBytes = 64u << 20;      // the streaming protocols: ZModem, 8K, over telnet
    size_t blockTransferBytes = 2u << 20;  // the block-acknowledged ones: YModem, XModem
    size_t screenBytes = 8u << 10;         // behind the busy relay
    int screenReps = 3;
    int latencySeconds = 240;
    int keyGapMs = 2500;  // the short gaps between keys are up to this long
    size_t displayBytes = 1u << 20;
    int recordingNodes = 200;
    int recordingReps = 3;
    std::vector<size_t> largeDisplayBytes = {10u << 20};
    std::vector<std::string> parts;  // empty: all
    std::vector<Setup> setups = {Setup::Stdio, Setup::DeviceAndSysop};
    bool consoleDisplay = true;  // the display with a console attached
    bool consoleOnly = false;    // and no other
    std::string protocols = "ZMYCX";
    std::string trovander = TROVANDER_BIN;
    std::string root;
};

Options options;

bool Wanted(const std::string& part) {
    return options.parts.empty() || std::find(options.parts.begin(), options.parts.end(), part) != options.parts.end();
}

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void WriteAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

std::string Kb(long kb) { return kb < 0 ? std::string("not measured") : std::to_string(kb) + " kB"; }

double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string Range(const std::vector<double>& v, const char* unit, int decimals) {
    if (v.empty()) return "-";
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return Fmt("%.*f%s (%.*f..%.*f, n=%zu)", decimals, Median(v), unit, decimals, *lo, decimals, *hi, v.size());
}

std::string Folder(const std::string& name) {
    std::string path = options.root + "/" + name;
    fs::create_directories(path);
    return path;
}

// The table: one row per figure, the door's and the reference's side by side.
struct Row {
    std::string what, door, reference, ratio, target;
    std::string note;  // where the time or the memory goes; printed under the table
};
std::vector<Row> table;

void Add(Row row) {
    Say("  %s: %s | %s | %s | %s", row.what.c_str(), row.door.c_str(), row.reference.c_str(), row.ratio.c_str(),
        row.note.c_str());
    table.push_back(std::move(row));
}

// The machine the run had: its cores and its load average (1, 5, 15 minutes), for the table's header.
std::string LoadAverage() {
    std::istringstream in(ReadFile("/proc/loadavg"));
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string Today() {
    char text[64];
    std::time_t now = std::time(nullptr);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&now));
    return text;
}

std::string startLoad;

// The table in the README's markdown form, under a line that says the machine and the run, so that the
// README's table is pasted from one run; then the notes on each row.
void PrintTable() {
    std::printf("\nA run on %ld cores, %s, load average %s at the start and %s at the end:\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), Today().c_str(), startLoad.c_str(), LoadAverage().c_str());
    std::printf("| figure | door | reference (same run) | ratio | target |\n| --- | --- | --- | --- | --- |\n");
    for (const Row& r : table)
        std::printf("| %s | %s | %s | %s | %s |\n", r.what.c_str(), r.door.c_str(), r.reference.c_str(),
                    r.ratio.c_str(), r.target.c_str());
    std::printf("\n");
    for (const Row& r : table)
        if (!r.note.empty()) std::printf("- %s: %s\n", r.what.c_str(), r.note.c_str());
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------------
// The reference for paging: the same exchange with nothing else to do. Each page of 21 lines goes out
// in one write with its prompt (and, from the second on, the clear before it), then one key is awaited.
int MinimalPager(const char* path) {
    std::string text = ReadFile(path), page;
    char key;
    if (read(STDIN_FILENO, &key, 1) != 1) return 1;
    auto put = [](const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += size_t(n);
        }
    };
    int lines = 0;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find("\r\n", from);
        if (end == std::string::npos) end = text.size();
        page.append(text, from, end - from);
        page += std::string(1, '\0') + "\r\n";
        from = end + 2;
        if (++lines == 21) {
            put(page + " Press <ENTER> to Continue or <E> to Exit ");
            page = "\x1b[2J";
            lines = 0;
            if (read(STDIN_FILENO, &key, 1) != 1) return 1;
        }
    }
    put(page + " Press <ENTER> to Continue ");
    (void)!read(STDIN_FILENO, &key, 1);
    return 0;
}

// The reference for key latency: a program that answers each key at once, on the same kind of pty.
int KeyAnswerer() {
    char key;
    while (read(STDIN_FILENO, &key, 1) == 1)
        if (write(STDOUT_FILENO, "?", 1) != 1) return 1;
    return 0;
}

std::string SelfPath() {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    self[length > 0 ? length : 0] = '\0';
    return self;
}

struct Child {
    pid_t pid = -1;
    rusage usage{};
    int status = 0;
    int64_t startNs = 0;
    int64_t endNs = 0;
};

Child Spawn(const std::vector<std::string>& argv, int in, int out, const std::string& folder = "") {
    Child child;
    child.startNs = NowNs();
    child.pid = fork();
    if (child.pid == 0) {
        setsid();
        if (isatty(in)) ioctl(in, TIOCSCTTY, 0);
        dup2(in, 0);
        dup2(out, 1);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        ExecWith(argv, DoorEnvironment({}));
    }
    return child;
}

void Reap(Child& child) {
    while (wait4(child.pid, &child.status, 0, &child.usage) < 0 && errno == EINTR) {
    }
    child.endNs = NowNs();
}

// ---------------------------------------------------------------------------------------------------

long memoryAtMenuKb = -1;

// The sysop's console on a door: `trovander --attach` on a terminal of the benchmark's, read all the time.
struct Console {
    PtyPair pty;
    std::unique_ptr<PtyReader> screen;
    Child attach;

    bool Attach(const std::string& node) {
        pty = OpenPty(false);
        screen = std::make_unique<PtyReader>(pty.master, false, false);
        attach = Spawn({options.trovander, "--attach", node}, pty.slave, pty.slave);
        return screen->WaitFor("selection", 0, 15) != std::string::npos;
    }
    // After the door has ended, the console ends by itself.
    void End() {
        if (attach.pid > 0) Reap(attach);
        attach.pid = -1;
        screen.reset();
        ClosePty(pty);
    }
};

// The doors the idle and latency rows share: one on each kind of line, one with a console attached.
struct LineKind {
    const char* name;
    Setup setup;
    bool console;
};
const LineKind kLineKinds[] = {
    {"caller on stdio (no sysop screen)", Setup::Stdio, false},
    {"line + sysop screen", Setup::DeviceAndSysop, false},
    {"caller on telnet (DOOR32.SYS socket)", Setup::Telnet, false},
    {"caller on stdio, console attached", Setup::Stdio, true},
};

struct DoorOnLine {
    const LineKind* kind;
    Door door;
    Console console;
};

// Starts a door of each kind and brings it to the main menu; empty with the reason when one did not come.
std::vector<std::unique_ptr<DoorOnLine>> DoorsAtMenu(const std::string& part, std::string& why) {
    std::vector<std::unique_ptr<DoorOnLine>> doors;
    for (const LineKind& kind : kLineKinds) {
        auto d = std::make_unique<DoorOnLine>();
        d->kind = &kind;
        std::string node = Folder(Fmt("%s-%zu", part.c_str(), doors.size()));
        MakeNode(node, {});
        if (!d->door.Start(options.trovander, node, kind.setup, true)) why = Fmt("%s: door did not start", kind.name);
        doors.push_back(std::move(d));
    }
    for (auto& d : doors) {
        if (why.empty() && !d->door.ToMainMenu()) why = Fmt("%s: door did not reach the main menu", d->kind->name);
        if (why.empty() && d->kind->console && !d->console.Attach(d->door.folder))
            why = Fmt("%s: the console did not attach", d->kind->name);
    }
    return doors;
}

void StopDoors(std::vector<std::unique_ptr<DoorOnLine>>& doors) {
    for (auto& d : doors) {
        d->door.Stop();
        d->console.End();
    }
    doors.clear();
}

// Idle is measured as what an idle wait costs: CPU time and wake-ups a minute, beside `sleep` waiting
// through the same window on the same machine.
void MeasureIdle() {
    Say("idle: a door on each kind of line at the main menu (one with a console attached) and sleep, all for %d s",
        options.idleSeconds);
    std::string why;
    auto doors = DoorsAtMenu("idle", why);
    if (!why.empty()) {
        Add({"idle", why, "", "", "", ""});
        StopDoors(doors);
        return;
    }
    // Past the menu's drawing, so that only waiting is counted.
    usleep(200000);
    PtyPair sleepLine = OpenPty(true);
    Child sleeper = Spawn({"sleep", std::to_string(options.idleSeconds + 5)}, sleepLine.slave, sleepLine.slave);
    usleep(100000);  // past its start
    struct Figures {
        int64_t cpu;
        long wakeUps;
    };
    auto look = [](pid_t pid) { return Figures{CpuNs(pid), WakeUps(pid)}; };
    const int64_t t0 = NowNs();
    std::vector<Figures> before, after;
    for (auto& d : doors) before.push_back(look(d->door.pid));
    Figures s0 = look(sleeper.pid);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t0)) +
                                  std::chrono::seconds(options.idleSeconds));
    for (auto& d : doors) after.push_back(look(d->door.pid));
    Figures s1 = look(sleeper.pid);
    const double minutes = double(NowNs() - t0) / 60e9;
    kill(sleeper.pid, SIGKILL);
    Reap(sleeper);
    ClosePty(sleepLine);
    memoryAtMenuKb = StatusKb(doors[0]->door.pid, "VmHWM");

    const double sleepMs = double(s1.cpu - s0.cpu) / 1e6 / minutes, sleepWakes = double(s1.wakeUps - s0.wakeUps) / minutes;
    for (size_t i = 0; i < doors.size(); ++i) {
        double ms = double(after[i].cpu - before[i].cpu) / 1e6 / minutes,
               wakes = double(after[i].wakeUps - before[i].wakeUps) / minutes;
        Add({Fmt("idle at the main menu, %s", doors[i]->kind->name),
             Fmt("%.3f ms CPU, %.1f wake-ups a minute", ms, wakes),
             Fmt("`sleep`: %.3f ms CPU, %.1f wake-ups a minute", sleepMs, sleepWakes),
             Fmt("%+.3f ms, %+.1f wake-ups", ms - sleepMs, wakes - sleepWakes), "<= 1 wake-up a minute, CPU as `sleep`",
             Fmt("over %.1f minutes; wake-ups are the voluntary context switches of all the "
                 "process's threads",
                 minutes)});
    }
    StopDoors(doors);
}

// ---------------------------------------------------------------------------------------------------

struct StartupRun {
    double total = NAN, toProbe = NAN, afterAnswer = NAN;
};

StartupRun OneStartup(const std::string& node, Setup setup, bool answer, const std::vector<std::string>& words = {}) {
    StartupRun run;
    Door door;
    if (!door.Start(options.trovander, node, setup, answer, words)) return run;
    const std::string prompt = "to Continue";
    size_t at = door.caller->WaitFor(prompt, 0, 15);
    if (at == std::string::npos) return run;
    int64_t end = door.caller->TimeAt(at + prompt.size() - 1);
    run.total = Ms(end - door.startNs);
    if (door.caller->probeSeenNs >= 0) {
        run.toProbe = Ms(door.caller->probeSeenNs - door.startNs);
        run.afterAnswer = Ms(end - door.caller->probeAnsweredNs);
    }
    door.Stop();
    return run;
}

// The floor under any start-up here: a process made and run on the same kind of pty, its first bytes read.
double OneExec() {
    PtyPair pty = OpenPty(false);
    auto reader = std::make_unique<PtyReader>(pty.master, true, false);
    Child child = Spawn({"/bin/echo", "ready"}, pty.slave, pty.slave);
    close(pty.slave);
    pty.slave = -1;
    size_t at = reader->WaitFor("ready", 0, 10);
    double ms = at == std::string::npos ? NAN : Ms(reader->TimeAt(at + 4) - child.startNs);
    Reap(child);
    reader.reset();
    ClosePty(pty);
    return ms;
}

void MeasureStartup() {
    Say("start-up: %d runs with a terminal that answers at once, %d without an answer", options.startupRuns,
        options.noAnswerRuns);
    std::string node = Folder("startup");
    MakeNode(node, {});
    // The single ANSI probe (CP437 on the command line, the bytes of before) and the ANSI probe with the
    // UTF-8 probe after it, run by turns so that both see the same machine.
    struct Kind {
        const char* label;
        std::vector<std::string> words;
        std::vector<double> total, toProbe, afterAnswer;
    };
    for (Setup setup : options.setups) {
        Kind kinds[] = {{"ANSI probe only (CP437)", {"CP437"}, {}, {}, {}},
                        {"ANSI + UTF-8 probe", {}, {}, {}, {}}};
        std::vector<double> exec, ratios[2];
        for (int i = 0; i < options.startupRuns; ++i) {
            // Each door run beside an echo run, the echo first on every other run.
            for (size_t k = 0; k < 2; ++k) {
                Kind& kind = kinds[k];
                double echoFirst = i % 2 ? OneExec() : NAN;
                StartupRun run = OneStartup(node, setup, true, kind.words);
                double echo = i % 2 ? echoFirst : OneExec();
                exec.push_back(echo);
                if (std::isnan(run.total)) continue;
                kind.total.push_back(run.total);
                kind.toProbe.push_back(run.toProbe);
                kind.afterAnswer.push_back(run.afterAnswer);
                ratios[k].push_back(run.total / echo);
            }
        }
        for (size_t k = 0; k < 2; ++k) {
            const Kind& kind = kinds[k];
            Add({Fmt("start-up to the intro, %s answered at once, %s", kind.label,
                     setup == Setup::Stdio ? "stdio" : "line + sysop"),
                 Range(kind.total, " ms", 1), "`echo` started to its bytes: " + Range(exec, " ms", 2),
                 Range(ratios[k], "", 1), "< 50 ms + answer",
                 Fmt("start to probe %.1f ms, first answer to the intro's last byte %.1f ms", Median(kind.toProbe),
                     Median(kind.afterAnswer))});
        }
    }
    std::vector<double> total, afterProbe;
    for (int i = 0; i < options.noAnswerRuns; ++i) {
        StartupRun run = OneStartup(node, Setup::Stdio, false);
        if (!std::isnan(run.total)) total.push_back(run.total);
    }
    Add({"start-up to the intro, probe never answered", Range(total, " ms", 1), "the probe's wait, 36 ticks: 1978 ms",
         Fmt("%+.1f ms", Median(total) - 36 * 1000 / 18.2), "< 50 ms + 2 s", ""});
}

// ---------------------------------------------------------------------------------------------------

struct Protocol {
    const char* name;
    char letter;                        // the door's protocol menu letter
    std::vector<std::string> engine;    // as dsz runs it
    std::vector<std::string> receiver;  // the caller's program
    bool blockAcknowledged;             // each block waits for its answer: a smaller file keeps the row short
    size_t lineBlock;                   // XModem: a block's bytes on the line (132 with a checksum, 133 with a CRC)
};

// rx without -c asks for checksum blocks (it starts with NAK), with -c for CRC blocks (it starts with "C");
// rz's answer lets sz --try-8k grow its data subpackets to 8 KiB.
const Protocol kProtocols[] = {
    {"ZModem", 'Z', {"sz"}, {"rz"}, false, 0},
    {"ZModem 8K (Moby-Turbo)", 'M', {"sz", "--try-8k"}, {"rz"}, false, 0},
    {"YModem", 'Y', {"sb", "-k"}, {"rb"}, true, 0},
    {"XModem-CRC", 'C', {"sx", "-t", "20"}, {"rx", "-c", "special.zip"}, true, 133},
    {"XModem (checksum)", 'X', {"sx", "-t", "20"}, {"rx", "special.zip"}, true, 132},
};

size_t TransferBytes(const Protocol& p) { return p.blockAcknowledged ? options.blockTransferBytes : options.transferBytes; }

struct TransferRun {
    bool ok = false;
    double seconds = NAN;        // from the start to the whole file at the receiver
    double senderSeconds = NAN;  // from the start to the sender's end
    double firstSeconds = NAN;   // from the start to the first bytes of the file at the receiver
    double screenSeconds = NAN;  // from the receiver's exit to the success screen at the caller
    int receiverStatus = -1;
    long lineBytes = -1;         // what came to the receiver from the line
    long doorKb = -1, dszKb = -1, engineKb = -1;
    std::string note;
};

long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::string x = ReadFile(a), y = ReadFile(b);
    return !x.empty() && x == y;
}

constexpr double kTransferLimitSeconds = 900;

// The caller's receiving program on the line's master. Fast: behind the tests' socketpair relay, which
// passes every byte on at once. Busy: behind a relay that reads the line as a busy BBS's relay does: a
// small read each way, then a pause of 20 to 50 ms, so that late bytes and retries are met as a caller's
// program meets them. Both give the receiver a socketpair, not a pty: a receiver flushes its tty on
// exit, which on a pty can throw its last acknowledgement away.
class CallerReceiver {
public:
    virtual ~CallerReceiver() = default;
    // Takes lineFd over.
    virtual bool Start(const std::vector<std::string>& argv, const std::string& folder, int lineFd) = 0;
    // The moment the receiver ended by itself, waiting up to seconds; -1 when it did not.
    virtual int64_t WaitEnd(double seconds) = 0;
    // Once the sender has ended: the receiver's exit status, after ending it if it has not ended.
    virtual int Finish() = 0;
    virtual long BytesFromLine() = 0;
};

class FastReceiver : public CallerReceiver {
public:
    bool Start(const std::vector<std::string>& argv, const std::string& folder, int lineFd) override {
        return StartReceiver(receiver, argv, folder, lineFd);
    }
    int64_t WaitEnd(double seconds) override {
        std::unique_lock<std::mutex> lock(receiver.mutex);
        return receiver.ended.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return receiver.exited; })
                   ? NowNs()
                   : -1;
    }
    int Finish() override { return FinishReceiver(receiver, 30); }
    long BytesFromLine() override { return receiver.bytesFromLine; }

private:
    Receiver receiver;
};

class BusyRelayReceiver : public CallerReceiver {
public:
    ~BusyRelayReceiver() override { Finish(); }

    bool Start(const std::vector<std::string>& argv, const std::string& folder, int lineFd) override {
        line = lineFd;
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        peer = pair[0];
        pid = fork();
        if (pid == 0) {
            setsid();
            dup2(pair[1], 0);
            dup2(pair[1], 1);
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            if (chdir(folder.c_str()) != 0) _exit(126);
            ExecWith(argv, DoorEnvironment({}));
        }
        close(pair[1]);
        if (pid < 0) return false;
        exitFd = int(syscall(SYS_pidfd_open, pid, 0));
        relay = std::thread([this] { Relay(); });
        return true;
    }

    int64_t WaitEnd(double seconds) override {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return endNs >= 0; }) ? endNs : -1;
    }

    int Finish() override {
        if (pid > 0 && WaitEnd(10) < 0) kill(pid, SIGKILL);
        if (relay.joinable()) relay.join();
        for (int* fd : {&line, &peer, &exitFd})
            if (*fd >= 0) close(*fd);
        line = peer = exitFd = -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    long BytesFromLine() override { return fromLine; }

private:
    // One small read of what is waiting on from, passed on to to whole.
    bool Pass(int from, int to, bool countLine) {
        char buffer[4096];
        pollfd p{from, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return true;
        ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0) return false;
        if (countLine) fromLine += n;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
        return true;
    }

    void Relay() {
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> pauseMs(20, 50);
        bool lineOpen = true, peerOpen = true;
        for (;;) {
            pollfd ended{exitFd, POLLIN, 0};
            if (poll(&ended, 1, pauseMs(random)) > 0) {
                int64_t now = NowNs();
                waitpid(pid, &status, 0);
                // Its last words go to the line; what the line has now is the door's.
                while (peerOpen && Pass(peer, line, false)) {
                    pollfd more{peer, POLLIN, 0};
                    if (poll(&more, 1, 0) <= 0) break;
                }
                std::lock_guard<std::mutex> lock(mutex);
                endNs = now;
                changed.notify_all();
                return;
            }
            if (lineOpen) lineOpen = Pass(line, peer, true);
            if (peerOpen) peerOpen = Pass(peer, line, false);
        }
    }

    pid_t pid = -1;
    int line = -1, peer = -1, exitFd = -1;
    int status = 0;
    std::atomic<long> fromLine{0};
    std::thread relay;
    std::mutex mutex;
    std::condition_variable changed;
    int64_t endNs = -1;
};

std::unique_ptr<CallerReceiver> MakeReceiver(bool busy) {
    if (busy) return std::make_unique<BusyRelayReceiver>();
    return std::make_unique<FastReceiver>();
}

// The sender started, the receiver on the line's master behind the socketpair relay: the run from the
// sender's start to the whole file at the receiver and the sender's end.
TransferRun SendAlone(const std::function<Child()>& startSender, const Protocol& p, int master,
                      const std::string& node, const std::string& into) {
    TransferRun run;
    const std::string received = into + "/special.zip";
    const long bytes = long(TransferBytes(p));
    Child sender = startSender();
    FastReceiver receiver;
    if (!receiver.Start(p.receiver, into, dup(master))) {
        run.note = "receiver did not start";
        kill(sender.pid, SIGKILL);
        Reap(sender);
        return run;
    }
    int64_t complete = -1, first = -1;
    for (;;) {
        int64_t now = NowNs();
        long size = FileSize(received);
        if (first < 0 && size > 0) first = now;
        if (complete < 0 && size >= bytes) complete = now;
        int status = 0;
        if (waitpid(sender.pid, &status, WNOHANG) == sender.pid) {
            sender.endNs = now;
            sender.status = status;
            break;
        }
        if (now - sender.startNs > int64_t(kTransferLimitSeconds * 1e9)) {
            kill(sender.pid, SIGKILL);
            Reap(sender);
            run.note = "sender stopped after the time limit";
            break;
        }
        usleep(500);
    }
    run.receiverStatus = receiver.Finish();
    run.lineBytes = receiver.BytesFromLine();
    if (complete < 0 && FileSize(received) >= bytes) complete = NowNs();
    run.senderSeconds = double(sender.endNs - sender.startNs) / 1e9;
    if (complete > 0) run.seconds = double(complete - sender.startNs) / 1e9;
    if (first > 0) run.firstSeconds = double(first - sender.startNs) / 1e9;
    run.ok = complete > 0 && WIFEXITED(sender.status) && WEXITSTATUS(sender.status) == 0 &&
             SameBytes(received, node + "/special.zip");
    if (!run.ok && run.note.empty())
        run.note = Fmt("sender status %d, receiver %d, %ld bytes", sender.status, run.receiverStatus, FileSize(received));
    fs::remove(received);
    return run;
}

std::vector<std::string> EngineWords(const Protocol& p) {
    std::vector<std::string> argv = p.engine;
    argv.push_back("--");
    argv.push_back("special.zip");
    return argv;
}

// The engine alone on a pty in raw mode, to the receiver behind the socketpair relay.
TransferRun DirectTransfer(const Protocol& p, const std::string& node, const std::string& into) {
    PtyPair pty = OpenPty(true);
    TransferRun run = SendAlone([&] { return Spawn(EngineWords(p), pty.slave, pty.slave, node); }, p, pty.master,
                                node, into);
    ClosePty(pty);
    return run;
}

// A plain telnet relay: what the engine sends goes on the connection with each 255 doubled; what comes
// from the connection goes to the engine with the telnet commands taken out (a doubled 255 is one byte).
// It ends when the engine's side closes, having passed on everything, and then closes the connection.
void IacRelay(int engine, int connection) {
    enum class In { Data, Command, Option, Sub, SubCommand } in = In::Data;
    std::vector<char> buffer(65536);
    std::string out;
    bool connectionOpen = true;
    for (;;) {
        pollfd fds[2] = {{engine, POLLIN, 0}, {connection, connectionOpen ? short(POLLIN) : short(0), 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) {
            ssize_t n = read(engine, buffer.data(), buffer.size());
            if (n <= 0) break;
            out.clear();
            for (ssize_t i = 0; i < n; ++i) {
                out += buffer[size_t(i)];
                if (uint8_t(buffer[size_t(i)]) == 0xFF) out += '\xFF';
            }
            for (size_t done = 0; done < out.size();) {
                ssize_t w = send(connection, out.data() + done, out.size() - done, MSG_NOSIGNAL);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) break;
                done += size_t(w);
            }
        }
        if (connectionOpen && fds[1].revents != 0) {
            ssize_t n = read(connection, buffer.data(), buffer.size());
            if (n <= 0) {
                connectionOpen = false;
                continue;
            }
            out.clear();
            for (ssize_t i = 0; i < n; ++i) {
                const uint8_t byte = uint8_t(buffer[size_t(i)]);
                switch (in) {
                    case In::Data:
                        if (byte == 0xFF)
                            in = In::Command;
                        else
                            out += char(byte);
                        break;
                    case In::Command:
                        if (byte == 0xFF) out += char(byte);
                        in = byte >= 251 && byte <= 254 ? In::Option : byte == 250 ? In::Sub : In::Data;
                        break;
                    case In::Option:
                        in = In::Data;
                        break;
                    case In::Sub:
                        if (byte == 0xFF) in = In::SubCommand;
                        break;
                    case In::SubCommand:
                        in = byte == 240 ? In::Data : In::Sub;
                        break;
                }
            }
            if (!out.empty()) WriteAll(engine, out);
        }
    }
    close(connection);
}

// sz alone behind the benchmark's own telnet relay on a loopback connection, the same telnet client on
// the connection's other end and the receiver on that client's pty, as the door's telnet transfer has them.
TransferRun TelnetRelayTransfer(const Protocol& p, const std::string& node, const std::string& into) {
    TransferRun run;
    PtyPair pty = OpenPty(true);
    int clientEnd = -1, relayEnd = -1, engineSide[2];
    e2e::TelnetClient client;
    if (!e2e::ConnectOverLoopback(clientEnd, relayEnd) || !e2e::StartTelnetClient(client, pty.slave, clientEnd, false) ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, engineSide) != 0) {
        run.note = "no telnet connection";
        return run;
    }
    fcntl(relayEnd, F_SETFD, FD_CLOEXEC);
    pty.slave = -1;
    std::thread relay;
    auto start = [&] {
        Child engine = Spawn(EngineWords(p), engineSide[1], engineSide[1], node);
        close(engineSide[1]);
        relay = std::thread(IacRelay, engineSide[0], relayEnd);
        return engine;
    };
    run = SendAlone(start, p, pty.master, node, into);
    if (relay.joinable()) relay.join();
    close(engineSide[0]);
    ClosePty(pty);
    return run;
}

// The caller goes through the menus, picks the protocol, answers B, and starts the receiver when the
// door clears the screen for the transfer.
TransferRun DoorTransfer(const Protocol& p, const std::string& node, const std::string& into, Setup setup,
                         bool busyRelay) {
    TransferRun run;
    const std::string received = into + "/special.zip";
    const long bytes = FileSize(node + "/special.zip");
    fs::remove(node + "/lastcall.txt");
    Door door;
    auto fail = [&](const std::string& why) {
        run.note = why;
        return run;
    };
    if (!door.Start(options.trovander, node, setup, true) || !door.ToMainMenu()) return fail("no main menu");
    PtyReader& caller = *door.caller;
    size_t from = caller.Total();
    caller.Send("a");
    if (caller.WaitFor("to Continue", from, 15) == std::string::npos) return fail("no sendform pause");
    from = caller.Total();
    caller.Send("\r");
    if (caller.WaitFor("choice now: >> ", from, 15) == std::string::npos) return fail("no protocol menu");
    from = caller.Total();
    caller.Send(std::string(1, p.letter));
    if (caller.WaitFor("to abort. >> ", from, 15) == std::string::npos) return fail("no confirmation");
    caller.PauseAfter({"Catch it!", "[2J"});
    const int64_t start = NowNs();
    caller.Send("b");
    if (!caller.WaitPaused(15)) return fail("no clear screen before the transfer");
    std::unique_ptr<CallerReceiver> receiver = MakeReceiver(busyRelay);
    if (!receiver->Start(p.receiver, into, dup(door.line.master))) return fail("receiver did not start");
    int64_t complete = -1, first = -1, senderEnd = -1, lastLook = 0;
    pid_t dsz = -1, engine = -1;
    for (;;) {
        int64_t now = NowNs();
        long size = FileSize(received);
        if (first < 0 && size > 0) first = now;
        if (complete < 0 && size >= bytes) complete = now;
        if (now - lastLook > 5000000) {
            lastLook = now;
            std::vector<pid_t> kids = Children(door.pid);
            if (dsz < 0 && !kids.empty() && Comm(kids[0]) == "dsz") dsz = kids[0];
            if (dsz > 0) {
                if (std::find(kids.begin(), kids.end(), dsz) == kids.end()) {
                    senderEnd = now;
                    break;
                }
                if (engine < 0) {
                    std::vector<pid_t> grandchildren = Children(dsz);
                    if (!grandchildren.empty()) engine = grandchildren[0];
                }
                run.dszKb = std::max(run.dszKb, StatusKb(dsz, "VmHWM"));
                if (engine > 0) run.engineKb = std::max(run.engineKb, StatusKb(engine, "VmHWM"));
            }
            if (waitpid(door.pid, &door.status, WNOHANG) == door.pid) {
                door.exited = true;
                run.note = "the door ended during the transfer";
                break;
            }
        }
        if (now - start > int64_t(kTransferLimitSeconds * 1e9)) {
            run.note = "transfer stopped after the time limit";
            break;
        }
        usleep(500);
    }
    // The receiver ends by itself once the sender's last words have come; then the success screen follows.
    const int64_t receiverEnd = receiver->WaitEnd(30);
    run.receiverStatus = receiver->Finish();
    run.lineBytes = receiver->BytesFromLine();
    size_t beforeScreen = caller.Total();
    caller.Resume();
    if (complete < 0 && FileSize(received) >= bytes) complete = NowNs();
    size_t screen = caller.WaitFor("successfully downloaded", beforeScreen, 15);
    if (receiverEnd > 0 && screen != std::string::npos)
        run.screenSeconds = double(caller.TimeAt(screen) - receiverEnd) / 1e9;
    if (senderEnd > 0) run.senderSeconds = double(senderEnd - start) / 1e9;
    if (complete > 0) run.seconds = double(complete - start) / 1e9;
    if (first > 0) run.firstSeconds = double(first - start) / 1e9;
    // The door's own word on the outcome: its notice to the sysop.
    bool doorSaysSent = false;
    for (int i = 0; i < 200 && !doorSaysSent; ++i) {
        doorSaysSent = ReadFile(node + "/lastcall.txt").find("now have a copy") != std::string::npos;
        if (!doorSaysSent) usleep(10000);
    }
    run.doorKb = StatusKb(door.pid, "VmHWM");
    run.ok = complete > 0 && doorSaysSent && SameBytes(received, node + "/special.zip");
    if (!run.ok && run.note.empty())
        run.note = Fmt("door notice %s, receiver %d, %ld bytes", doorSaysSent ? "sent" : "not sent", run.receiverStatus,
                       FileSize(received));
    door.Stop();
    fs::remove(received);
    return run;
}

long transferDoorKb = -1, transferDszKb = -1, transferEngineKb = -1;

using TransferFunction = TransferRun (*)(const Protocol&, const std::string&, const std::string&);

// XModem's block on the line, from what came to the receiver: 132 bytes with a checksum, 133 with a CRC.
std::string BlockNote(const Protocol& p, const std::vector<double>& lineBytes) {
    if (p.lineBlock == 0 || lineBytes.empty()) return "";
    const double blocks = std::ceil(double(TransferBytes(p)) / 128);
    return Fmt("; %.1f bytes a block on the line (%zu expected)", Median(lineBytes) / blocks, p.lineBlock);
}

// One row: runs of the door on `setup` beside runs of the reference, one after the other, the door first
// on every other run, each to its receiver behind the same relay.
void MeasureTransfer(const Protocol& p, Setup setup, const std::string& row, TransferFunction reference,
                     const std::string& referenceName) {
    const size_t bytes = TransferBytes(p);
    const double mb = double(bytes) / (1 << 20);
    const std::string size = bytes % (1 << 20) ? Fmt("%zu KiB", bytes >> 10) : Fmt("%zu MiB", bytes >> 20);
    Say("transfer: %s, %s, %d runs of the door beside %s", row.c_str(), size.c_str(), options.transferReps,
        referenceName.c_str());
    std::vector<double> ratios, doorTimes, directTimes, doorSender, directSender, doorFirst, directFirst, screens,
        doorLine, directLine;
    std::string notes;
    for (int rep = 0; rep < options.transferReps; ++rep) {
        std::string node = Folder(Fmt("transfer-%c-%d", p.letter, rep));
        std::string direct = Folder(Fmt("transfer-%c-%d-direct", p.letter, rep));
        std::string intoDoor = Folder(Fmt("transfer-%c-%d-rx-door", p.letter, rep));
        std::string intoDirect = Folder(Fmt("transfer-%c-%d-rx-direct", p.letter, rep));
        NodeFiles files;
        files.requiredBytes = bytes;
        MakeNode(node, files);
        fs::copy_file(node + "/special.zip", direct + "/special.zip", fs::copy_options::overwrite_existing);
        TransferRun viaDoor, alone;
        if (rep % 2 == 0) {
            viaDoor = DoorTransfer(p, node, intoDoor, setup, false);
            alone = reference(p, direct, intoDirect);
        } else {
            alone = reference(p, direct, intoDirect);
            viaDoor = DoorTransfer(p, node, intoDoor, setup, false);
        }
        Say("  run %d: door %.3f s (first data %.3f s, sender's end %.3f s, %ld bytes on the line) %s%s | alone %.3f s "
            "(first data %.3f s, sender's end %.3f s, %ld bytes on the line) %s%s",
            rep, viaDoor.seconds, viaDoor.firstSeconds, viaDoor.senderSeconds, viaDoor.lineBytes,
            viaDoor.ok ? "ok" : "FAILED ", viaDoor.note.c_str(), alone.seconds, alone.firstSeconds, alone.senderSeconds,
            alone.lineBytes, alone.ok ? "ok" : "FAILED ", alone.note.c_str());
        if (p.letter == 'Z' && setup == Setup::Stdio) {
            transferDoorKb = std::max(transferDoorKb, viaDoor.doorKb);
            transferDszKb = std::max(transferDszKb, viaDoor.dszKb);
            transferEngineKb = std::max(transferEngineKb, viaDoor.engineKb);
        }
        if (!viaDoor.ok) notes += " door run " + std::to_string(rep) + ": " + viaDoor.note + ";";
        if (!alone.ok) notes += " alone run " + std::to_string(rep) + ": " + alone.note + ";";
        if (viaDoor.ok && alone.ok) {
            ratios.push_back(alone.seconds / viaDoor.seconds);
            doorTimes.push_back(viaDoor.seconds);
            directTimes.push_back(alone.seconds);
            doorSender.push_back(viaDoor.senderSeconds);
            directSender.push_back(alone.senderSeconds);
            doorFirst.push_back(viaDoor.firstSeconds);
            directFirst.push_back(alone.firstSeconds);
            doorLine.push_back(double(viaDoor.lineBytes));
            directLine.push_back(double(alone.lineBytes));
            if (!std::isnan(viaDoor.screenSeconds)) screens.push_back(viaDoor.screenSeconds);
        }
        fs::remove_all(node);
        fs::remove_all(direct);
    }
    Add({Fmt("%s %s", size.c_str(), row.c_str()),
         doorTimes.empty() ? "failed" : Fmt("%.2f MiB/s", mb / Median(doorTimes)),
         directTimes.empty() ? "-" : Fmt("%s %.2f MiB/s", referenceName.c_str(), mb / Median(directTimes)),
         ratios.empty() ? "-" : Range(ratios, "", 3), ">= 0.95",
         Fmt("throughput, door over reference; door: the caller's B to the whole file at the receiver, through the "
             "menus, dsz and %s; first data %.2f s (alone %.2f s); sender's end %.2f s (alone %.2f s)",
             p.engine[0].c_str(), Median(doorFirst), Median(directFirst), Median(doorSender), Median(directSender)) +
             BlockNote(p, doorLine) + notes});
    Add({Fmt("receiver's end to the success screen, %s, fast relay", row.c_str()),
         screens.empty() ? "failed" : Range(screens, " s", 3), "", "", "<= 0.3 s",
         "from the receiver's exit, the sender's last words received, to the success screen's first line at the "
         "caller"});
}

void MeasureTransfers() {
    for (const Protocol& p : kProtocols) {
        if (options.protocols.find(p.letter) == std::string::npos) continue;
        std::string engine;
        for (const std::string& w : p.engine) engine += (engine.empty() ? "`" : " ") + w;
        MeasureTransfer(p, Setup::Stdio, p.name, DirectTransfer, engine + "` alone");
    }
    // The caller on a telnet connection: the door, its relay and sz, beside sz alone behind a plain
    // telnet relay on the same kind of connection, behind the same telnet client.
    if (options.protocols.find('Z') != std::string::npos)
        MeasureTransfer(kProtocols[0], Setup::Telnet, "ZModem over telnet (DOOR32.SYS)", TelnetRelayTransfer,
                        "`sz` behind a plain telnet relay");
}

// The receiver's end to the success screen with the receiver behind a busy BBS's relay, for each protocol,
// on a small file (XModem's blocks each wait for the relay's turn).
void MeasureScreens() {
    for (const Protocol& p : kProtocols) {
        if (options.protocols.find(p.letter) == std::string::npos) continue;
        Say("success screen: %s behind a busy relay, %d runs", p.name, options.screenReps);
        std::vector<double> screens;
        std::string notes;
        for (int rep = 0; rep < options.screenReps; ++rep) {
            std::string node = Folder(Fmt("screen-%c-%d", p.letter, rep));
            std::string into = Folder(Fmt("screen-%c-%d-rx", p.letter, rep));
            NodeFiles files;
            files.requiredBytes = options.screenBytes;
            MakeNode(node, files);
            TransferRun run = DoorTransfer(p, node, into, Setup::Stdio, true);
            Say("  run %d: %.3f s, %s%s", rep, run.screenSeconds, run.ok ? "ok" : "FAILED ", run.note.c_str());
            if (run.ok && !std::isnan(run.screenSeconds))
                screens.push_back(run.screenSeconds);
            else
                notes += Fmt(" run %d: %s;", rep, run.ok ? "no success screen" : run.note.c_str());
            fs::remove_all(node);
            fs::remove_all(into);
        }
        Add({Fmt("receiver's end to the success screen, %s, busy relay", p.name),
             screens.empty() ? "failed" : Range(screens, " s", 3), "", "", "<= 0.3 s",
             Fmt("%zu kB file; the receiver behind a relay that reads each side once every 20 to "
                 "50 ms, at most 4 kB at a time; from the receiver's exit to the success screen's first line at "
                 "the caller",
                 options.screenBytes / 1024) +
                 notes});
    }
}

// ---------------------------------------------------------------------------------------------------

// The gaps between keys: short random ones, and where the run is long enough one that lands in each of
// the door's line re-check windows (50 to 55 s and 110 to 115 s after the last key), in random places.
std::vector<int> KeyGapsMs(std::mt19937& random) {
    std::uniform_int_distribution<int> shortGap(50, options.keyGapMs), intoWindow(500, 4500);
    const int total = options.latencySeconds * 1000;
    std::vector<int> windows;
    if (total >= 180000) windows.push_back(110000 + intoWindow(random));
    if (total >= 90000) windows.push_back(50000 + intoWindow(random));
    int left = total;
    for (int w : windows) left -= w;
    std::vector<int> gaps;
    while (left > 0) {
        gaps.push_back(shortGap(random));
        left -= gaps.back();
    }
    for (int w : windows) gaps.insert(gaps.begin() + std::uniform_int_distribution<size_t>(0, gaps.size())(random), w);
    return gaps;
}

struct KeyTimes {
    std::vector<double> ms;        // each key's write to the first byte of the answer at the caller
    std::vector<double> windowMs;  // the keys pressed in a re-check window
    std::string problem;
};

// Presses keys at the given gaps on reader's line; after each answer, waits for `ready` (the question
// asked again) before the next gap begins.
KeyTimes PressKeys(PtyReader& reader, const std::string& key, const std::string& ready, const std::vector<int>& gaps) {
    KeyTimes times;
    for (int gap : gaps) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        const size_t from = reader.Total();
        const int64_t sent = NowNs();
        reader.Send(key);
        if (!reader.WaitTotal(from + 1, 10)) {
            times.problem = "no answer to a key within 10 s";
            return times;
        }
        const double ms = Ms(reader.TimeAt(from) - sent);
        times.ms.push_back(ms);
        if (gap >= 50000) times.windowMs.push_back(ms);
        if (!ready.empty() && reader.WaitFor(ready, from, 10) == std::string::npos) {
            times.problem = "the question did not come again";
            return times;
        }
    }
    return times;
}

double Percentile(std::vector<double> v, double share) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    size_t rank = size_t(std::ceil(share * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

std::string Spread(const std::vector<double>& ms) {
    if (ms.empty()) return "-";
    return Fmt("median %.2f ms, p99 %.2f ms, max %.2f ms (%zu keys)", Median(ms), Percentile(ms, 0.99),
               *std::max_element(ms.begin(), ms.end()), ms.size());
}

// Key latency at the main menu on every kind of line at once, beside a program that answers each key at
// once on a pty of its own, each with its own random gaps. The key is one the menu does not offer: the
// door answers it, draws the menu again and asks again, so the caller stays where it was.
void MeasureLatency() {
    Say("latency: keys at random times for %d s on every kind of line at once, beside a program answering keys",
        options.latencySeconds);
    std::string why;
    auto doors = DoorsAtMenu("latency", why);
    if (!why.empty()) {
        Add({"key latency", why, "", "", "", ""});
        StopDoors(doors);
        return;
    }
    PtyPair answererLine = OpenPty(true);
    auto answererScreen = std::make_unique<PtyReader>(answererLine.master, false, false);
    Child answerer = Spawn({SelfPath(), "--answer-keys"}, answererLine.slave, answererLine.slave);
    close(answererLine.slave);
    answererLine.slave = -1;
    std::random_device seed;
    std::vector<KeyTimes> times(doors.size() + 1);
    std::vector<std::thread> pressing;
    for (size_t i = 0; i <= doors.size(); ++i) {
        std::mt19937 random(seed());
        std::vector<int> gaps = KeyGapsMs(random);
        if (i == doors.size())
            pressing.emplace_back([&, gaps, i] { times[i] = PressKeys(*answererScreen, "x", "", gaps); });
        else
            pressing.emplace_back([&, gaps, i] { times[i] = PressKeys(*doors[i]->door.caller, "x", "selection now: ", gaps); });
    }
    for (std::thread& t : pressing) t.join();
    StopDoors(doors);
    kill(answerer.pid, SIGKILL);
    Reap(answerer);
    answererScreen.reset();
    ClosePty(answererLine);

    const KeyTimes& reference = times.back();
    for (size_t i = 0; i < std::size(kLineKinds); ++i) {
        const KeyTimes& t = times[i];
        std::string windows;
        for (double ms : t.windowMs) windows += Fmt("%s%.2f ms", windows.empty() ? "" : ", ", ms);
        Add({Fmt("key answered at the main menu, %s", kLineKinds[i].name), t.problem.empty() ? Spread(t.ms) : t.problem,
             "a program answering keys on a pty: " + Spread(reference.ms),
             Fmt("p99 %+.2f ms", Percentile(t.ms, 0.99) - Percentile(reference.ms, 0.99)), "<= 5 ms at p99",
             Fmt("keys at random times for %d s, gaps of 0.05 to %.1f s", options.latencySeconds,
                 options.keyGapMs / 1000.0) +
                 (windows.empty() ? std::string("; no key in a line re-check window (the run is too short)")
                                  : "; the keys in the line re-check windows (50-55 s, 110-115 s after the last key): " +
                                        windows) +
                 "; from the key's write to the first byte of the door's answer at the caller"});
    }
}

// ---------------------------------------------------------------------------------------------------

std::string TextOfSize(size_t bytes) {
    static const char* const kWords[] = {"the", "caller", "sysop", "file", "door", "menu", "line", "modem",
                                         "node", "bulletin", "upload", "download", "message", "board", "night"};
    std::string text;
    uint32_t state = 12345;
    const std::string last = "END-OF-TEXT\r\n";
    while (text.size() + last.size() < bytes) {
        std::string line;
        while (line.size() < 72) {
            state = state * 1103515245 + 12345;
            line += kWords[(state >> 16) % 15];
            line += ' ';
        }
        line.resize(std::min(line.size(), bytes - text.size() - last.size() - 2));
        text += line + "\r\n";
    }
    return text + last;
}

// The caller's side of a paged display, kept lean so that its own cost is not added to both sides: on
// the calling thread, no copy of what comes, only a look at each piece for the page prompt (answered
// with Enter at once) and for the end: the closing pause after the file's last line.
struct LeanRun {
    bool ok = false;
    double ms = NAN;  // from the key that starts the display to the closing pause's last byte
    int pages = 0;
    size_t bytes = 0;
};

LeanRun LeanPaging(int master, const std::string& startKey) {
    LeanRun run;
    const std::string pagePrompt = "to Exit", last = "END-OF-TEXT", closing = "to Continue";
    const size_t keep = std::max({pagePrompt.size(), last.size(), closing.size()}) - 1;
    std::string tail;
    bool lastSeen = false;
    char buffer[65536];
    const int64_t start = NowNs();
    (void)!write(master, startKey.data(), startKey.size());
    while (NowNs() - start < int64_t(300e9)) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return run;
        const int64_t now = NowNs();
        run.bytes += size_t(n);
        // A match is new when it ends in this piece.
        std::string window = tail + std::string(buffer, size_t(n));
        auto newFrom = [&](const std::string& text) { return tail.size() - std::min(tail.size(), text.size() - 1); };
        for (size_t at = window.find(pagePrompt, newFrom(pagePrompt)); at != std::string::npos;
             at = window.find(pagePrompt, at + 1)) {
            (void)!write(master, "\r", 1);
            ++run.pages;
        }
        size_t from = 0;
        if (!lastSeen) {
            size_t at = window.find(last, newFrom(last));
            lastSeen = at != std::string::npos;
            from = lastSeen ? at + last.size() : window.size();
        }
        if (lastSeen && window.find(closing, std::max(from, newFrom(closing))) != std::string::npos) {
            run.ok = true;
            run.ms = Ms(now - start);
            return run;
        }
        tail = window.substr(window.size() - std::min(window.size(), keep));
    }
    return run;
}

struct DisplayRun {
    LeanRun lean;
    double cpuMs = NAN;   // the process's own CPU time while it showed the file
    long switches = -1;   // and how often it went to sleep or was put aside
    long menuKb = -1;     // peak resident size before the display, and after it
    long afterKb = -1;
    double sysopKb = NAN;  // what went to the sysop's terminal meanwhile
};

// How the file is shown: the caller's line, the caller's character set, and a console attached or not.
struct DisplayKind {
    const char* where;
    Setup setup;
    bool console;
    std::vector<std::string> words;  // more of the door's command line
    double cpuTarget, wallTarget;    // at most this times the pager's (0: none)
};
const DisplayKind kDisplayKinds[] = {
    {"stdio, UTF-8 caller", Setup::Stdio, false, {}, 1.15, 1.1},
    {"stdio, CP437 caller", Setup::Stdio, false, {"CP437"}, 1.15, 1.1},
    {"line + sysop screen", Setup::DeviceAndSysop, false, {}, 1.4, 0},
    {"stdio, console attached", Setup::Stdio, true, {}, 1.4, 0},
};

DisplayRun DoorDisplay(const std::string& node, const DisplayKind& kind) {
    DisplayRun run;
    Door door;
    Console console;
    if (!door.Start(options.trovander, node, kind.setup, true, kind.words)) return run;
    // The caller's reader stops at the menu's question and the lean one takes the line.
    PtyReader& caller = *door.caller;
    if (caller.WaitFor("to Continue", 0, 15) == std::string::npos) return run;
    caller.PauseAfter({"selection now: "});
    caller.Send("\r");
    if (!caller.WaitPaused(15)) return run;
    if (kind.console && !console.Attach(node)) return run;
    usleep(100000);  // past the menu's drawing, so that only the display is counted
    run.menuKb = StatusKb(door.pid, "VmHWM");
    const int64_t cpu0 = CpuNs(door.pid);
    const long switches0 = ContextSwitches(door.pid);
    const size_t sysop0 = door.sysopScreen ? door.sysopScreen->Total() : 0;
    run.lean = LeanPaging(door.line.master, "b");
    run.cpuMs = Ms(CpuNs(door.pid) - cpu0);
    run.switches = ContextSwitches(door.pid) - switches0;
    run.afterKb = StatusKb(door.pid, "VmHWM");
    if (door.sysopScreen) run.sysopKb = double(door.sysopScreen->Total() - sysop0) / 1024;
    caller.Resume();
    size_t menu = caller.Total();
    caller.Send("\r");
    caller.WaitFor("selection now: ", menu, 15);
    door.Stop();
    console.End();
    return run;
}

DisplayRun PagerDisplay(const std::string& file) {
    DisplayRun run;
    PtyPair pty = OpenPty(true);
    Child pager = Spawn({SelfPath(), "--pager", file}, pty.slave, pty.slave);
    usleep(100000);  // started and waiting for its key, as the door waits at its menu
    const int64_t cpu0 = CpuNs(pager.pid);
    const long switches0 = ContextSwitches(pager.pid);
    run.lean = LeanPaging(pty.master, "b");
    run.cpuMs = Ms(CpuNs(pager.pid) - cpu0);
    run.switches = ContextSwitches(pager.pid) - switches0;
    (void)!write(pty.master, "\r", 1);
    Reap(pager);
    ClosePty(pty);
    return run;
}

double CatDisplay(const std::string& file, size_t size) {
    PtyPair pty = OpenPty(true);
    auto reader = std::make_unique<PtyReader>(pty.master, false, false);
    Child cat = Spawn({"cat", file}, pty.slave, pty.slave);
    double ms = reader->WaitTotal(size, 60) ? Ms(reader->LastByteNs() - cat.startNs) : NAN;
    Reap(cat);
    reader.reset();
    ClosePty(pty);
    return ms;
}

long displayKb = -1;

// One size of help file, paged by the door and by the minimal pager in turns, run after run, so that
// both see the same machine.
void MeasureDisplayOf(size_t size, const DisplayKind& kind) {
    std::string node = Folder(Fmt("display-%zu-%s", size, kind.where));
    NodeFiles files;
    files.helpText = TextOfSize(size);
    MakeNode(node, files);
    const std::string file = node + "/helpfile.txt";
    const size_t lines = size_t(std::count(files.helpText.begin(), files.helpText.end(), '\n'));
    const double mib = double(size) / (1 << 20);
    Say("display: %.0f MiB, %zu lines, %d runs of the door and the minimal pager in turns", mib, lines,
        options.displayReps);
    // The ratios are taken run by run (each door run beside a pager run, the door first on every other
    // run), so that a change in the machine's load between runs moves both sides of a ratio alike.
    std::vector<double> doorMs, pagerMs, doorCpu, pagerCpu, wallRatio, cpuRatio, cat, growth;
    DisplayRun door, pager;
    for (int rep = 0; rep < options.displayReps; ++rep) {
        if (rep % 2 == 0) {
            door = DoorDisplay(node, kind);
            pager = PagerDisplay(file);
        } else {
            pager = PagerDisplay(file);
            door = DoorDisplay(node, kind);
        }
        cat.push_back(CatDisplay(file, files.helpText.size()));
        Say("  run %d: door %.1f ms, CPU %.1f ms, %ld switches, %d pages, %zu bytes, VmHWM %ld -> %ld kB; pager %.1f ms, "
            "CPU %.1f ms, %d pages, %zu bytes",
            rep, door.lean.ms, door.cpuMs, door.switches, door.lean.pages, door.lean.bytes, door.menuKb, door.afterKb,
            pager.lean.ms, pager.cpuMs, pager.lean.pages, pager.lean.bytes);
        if (!door.lean.ok || !pager.lean.ok) continue;
        doorMs.push_back(door.lean.ms);
        pagerMs.push_back(pager.lean.ms);
        doorCpu.push_back(door.cpuMs);
        pagerCpu.push_back(pager.cpuMs);
        wallRatio.push_back(door.lean.ms / pager.lean.ms);
        cpuRatio.push_back(door.cpuMs / pager.cpuMs);
        growth.push_back(double(door.afterKb - door.menuKb));
        if (&kind == &kDisplayKinds[0] && size == options.displayBytes) displayKb = std::max(displayKb, door.afterKb);
    }
    const char* where = kind.where;
    Add({Fmt("%.0f MiB text paged, %s: wall", mib, where), Range(doorMs, " ms", 1),
         "minimal pager: " + Range(pagerMs, " ms", 1) + "; `cat` alone: " + Range(cat, " ms", 2),
         Range(wallRatio, "", 2), kind.wallTarget > 0 ? Fmt("<= %.2g", kind.wallTarget) : "",
         Fmt("%zu lines, %d page prompts answered at once by a lean reader, %zu bytes to the caller (the pager's %zu)",
             lines, door.lean.pages, door.lean.bytes, pager.lean.bytes) +
             (std::isnan(door.sysopKb) ? "" : Fmt("; %.0f kB to the sysop's terminal", door.sysopKb))});
    Add({Fmt("%.0f MiB text paged, %s: CPU", mib, where), Range(doorCpu, " ms", 1),
         "minimal pager: " + Range(pagerCpu, " ms", 1), Range(cpuRatio, "", 2), Fmt("<= %.3g", kind.cpuTarget),
         Fmt("CPU while the file was shown; %ld context switches in the door's last run, %ld in the pager's", door.switches,
             pager.switches)});
    if (&kind != &kDisplayKinds[0]) return;
    Add({Fmt("%.0f MiB text paged, %s: memory", mib, where),
         Fmt("VmHWM %ld kB after, %ld kB at the menu", door.afterKb, door.menuKb), "",
         "growth " + Range(growth, " kB", 0), "< 1024 kB", "peak resident size of the door, before and after the display"});
}

// The 1 MiB file on every kind chosen, the larger ones on stdio.
void MeasureDisplay() {
    for (const DisplayKind& kind : kDisplayKinds) {
        bool chosen = kind.console ? options.consoleDisplay
                                   : !options.consoleOnly && std::find(options.setups.begin(), options.setups.end(),
                                                                       kind.setup) != options.setups.end();
        if (!chosen) continue;
        MeasureDisplayOf(options.displayBytes, kind);
        if (kind.setup == Setup::Stdio && !kind.console)
            for (size_t size : options.largeDisplayBytes) MeasureDisplayOf(size, kind);
    }
}

// ---------------------------------------------------------------------------------------------------

// Successes at the same moment in many real door sessions, each in a node folder of its own, taken
// through the menus to the download's last question and all let go with B at once. Their engine is the
// benchmark's stand-in dsz (beside a copy of the door, where the door looks for its engine first), which
// logs the file as sent at once, so that the sessions reach their records together. Shared: every
// node's trovd.dat is a link to one list, every node's configuration names one bulletin. Separate: a
// list and a bulletin each.
struct RecordingRun {
    double ms = NAN;
    bool whole = false;
    std::string note;
};

// The door copied beside the stand-in engine, once a run.
std::string DoorWithStandIn() {
    const std::string bin = options.root + "/records-bin";
    if (!fs::exists(bin + "/trovander")) {
        fs::create_directories(bin);
        fs::copy_file(options.trovander, bin + "/trovander");
        fs::copy_file(STAND_IN_DSZ, bin + "/dsz");
    }
    return bin + "/trovander";
}

RecordingRun RecordAtOnce(const std::string& top, int nodes, bool shared) {
    RecordingRun run;
    fs::create_directories(top);
    if (shared) WriteFile(top + "/shared.dat", "");
    const std::string door = DoorWithStandIn();
    std::vector<std::unique_ptr<Door>> doors;
    int ready = 0;
    for (int n = 0; n < nodes; ++n) {
        const std::string node = Fmt("%s/node%04d", top.c_str(), n);
        NodeFiles files;
        files.requiredBytes = 1000;
        files.callerName = Fmt("CALLER %04d", n);
        if (shared) files.bulletin = top + "/bulletin.bbs";
        MakeNode(node, files);
        if (shared) fs::create_symlink(top + "/shared.dat", node + "/trovd.dat");
        doors.push_back(std::make_unique<Door>());
        doors.back()->Start(door, node, Setup::Stdio, true);
    }
    // Each through the menus to "PRESS > B <"; the question waits a minute.
    for (auto& d : doors) {
        if (!d->caller || !d->ToMainMenu(30)) continue;
        bool there = true;
        for (auto [key, next] : {std::pair{"a", "to Continue"}, {"\r", "choice now: >> "}, {"Z", "to abort. >> "}}) {
            size_t from = d->caller->Total();
            d->caller->Send(key);
            there = there && d->caller->WaitFor(next, from, 15) != std::string::npos;
        }
        ready += there ? 1 : 0;
    }
    std::vector<size_t> from;
    for (auto& d : doors) from.push_back(d->caller ? d->caller->Total() : 0);
    const int64_t start = NowNs();
    for (auto& d : doors)
        if (d->caller) d->caller->Send("b");
    int64_t last = start;
    int succeeded = 0;
    for (size_t i = 0; i < doors.size(); ++i) {
        if (!doors[i]->caller) continue;
        size_t at = doors[i]->caller->WaitFor("successfully downloaded", from[i], 60);
        if (at == std::string::npos) continue;
        ++succeeded;
        last = std::max(last, doors[i]->caller->TimeAt(at));
    }
    run.ms = Ms(last - start);
    for (auto& d : doors) d->Stop();
    doors.clear();
    // Every line whole (62 columns), every caller listed once, every bulletin its list's.
    auto listWhole = [](const std::string& list, size_t lines) {
        size_t count = 0;
        for (size_t at = 0; at < list.size(); ++count) {
            size_t end = list.find("\r\n", at);
            if (end == std::string::npos || end - at != 62) return false;
            at = end + 2;
        }
        return count == lines;
    };
    int bad = 0;
    if (shared) {
        const std::string list = ReadFile(top + "/shared.dat");
        if (!listWhole(list, size_t(nodes)) || ReadFile(top + "/bulletin.bbs") != CallerBulletinText(list)) ++bad;
        for (int n = 0; n < nodes; ++n)
            if (list.find(Fmt("CALLER %04d ", n)) == std::string::npos) ++bad;
    } else {
        for (int n = 0; n < nodes; ++n) {
            const std::string node = Fmt("%s/node%04d", top.c_str(), n);
            const std::string list = ReadFile(node + "/trovd.dat");
            if (!listWhole(list, 1) || list.find(Fmt("CALLER %04d ", n)) == std::string::npos ||
                ReadFile(node + "/trovd.bbs") != CallerBulletinText(list))
                ++bad;
        }
    }
    run.whole = ready == nodes && succeeded == nodes && bad == 0;
    run.note = Fmt("%d of %d at the question, %d success screens, %d records not whole", ready, nodes, succeeded, bad);
    fs::remove_all(top);
    return run;
}

void MeasureRecords() {
    const int nodes = options.recordingNodes;
    Say("records: %d door sessions succeeding at once, one shared list and bulletin beside separate ones", nodes);
    std::vector<double> shared, separate, ratios;
    bool whole = true;
    std::string notes;
    for (int rep = 0; rep < options.recordingReps; ++rep) {
        RecordingRun one, apart;
        if (rep % 2 == 0) {
            one = RecordAtOnce(options.root + "/records-shared", nodes, true);
            apart = RecordAtOnce(options.root + "/records-separate", nodes, false);
        } else {
            apart = RecordAtOnce(options.root + "/records-separate", nodes, false);
            one = RecordAtOnce(options.root + "/records-shared", nodes, true);
        }
        Say("  run %d: shared %.1f ms (%s), separate %.1f ms (%s)", rep, one.ms, one.note.c_str(), apart.ms,
            apart.note.c_str());
        whole = whole && one.whole && apart.whole;
        shared.push_back(one.ms);
        separate.push_back(apart.ms);
        ratios.push_back(one.ms / apart.ms);
        if (!one.whole) notes += " shared: " + one.note + ";";
        if (!apart.whole) notes += " separate: " + apart.note + ";";
    }
    Add({Fmt("%d door sessions succeeding at once, one shared caller list and bulletin", nodes), Range(shared, " ms", 0),
         Fmt("%d sessions with separate lists and bulletins: ", nodes) + Range(separate, " ms", 0),
         Range(ratios, "", 2), "every record whole",
         std::string(whole ? "every session reached its success screen; every list line whole, every caller listed, "
                             "every bulletin its list's byte for byte"
                           : "NOT WHOLE:" + notes) +
             "; from the B sent to every session to the last success screen's first line; the engine a stand-in "
             "that logs the file as sent"});
}

// ---------------------------------------------------------------------------------------------------

void MeasureSessions() {
    Say("memory: %d sessions at the main menu at once", options.sessions);
    std::vector<std::unique_ptr<Door>> doors;
    int atMenu = 0;
    for (int i = 0; i < options.sessions; ++i) {
        std::string node = Folder(Fmt("session-%03d", i));
        MakeNode(node, {});
        doors.push_back(std::make_unique<Door>());
        if (!doors.back()->Start(options.trovander, node, Setup::Stdio, true)) break;
    }
    for (auto& d : doors) atMenu += d->ToMainMenu(60) ? 1 : 0;
    usleep(200000);
    long hwm = 0, rss = 0, pss = 0, largest = 0;
    const long firstKb = doors.empty() ? -1 : StatusKb(doors.front()->pid, "VmHWM");
    for (auto& d : doors) {
        long h = StatusKb(d->pid, "VmHWM");
        hwm += h;
        largest = std::max(largest, h);
        rss += StatusKb(d->pid, "VmRSS");
        pss += PssKb(d->pid);
    }
    int64_t c0 = 0, c1 = 0;
    for (auto& d : doors) c0 += CpuNs(d->pid);
    const int64_t t0 = NowNs();
    std::this_thread::sleep_for(std::chrono::seconds(options.sessionsCpuSeconds));
    for (auto& d : doors) c1 += CpuNs(d->pid);
    const double seconds = double(NowNs() - t0) / 1e9;
    // Every caller hangs up at once (the BBS's SIGHUP); each door must end through its carrier-loss
    // path: exit code 0 and its DOOR.SYS written back (line 17 in the dashed form).
    for (auto& d : doors) kill(d->pid, SIGHUP);
    int clean = 0;
    for (auto& d : doors) {
        d->Stop();
        bool exitedZero = WIFEXITED(d->status) && WEXITSTATUS(d->status) == 0;
        if (exitedZero && ReadFile(d->folder + "/DOOR.SYS").find("\r\n12-20-26\r\n") != std::string::npos) ++clean;
    }
    const bool any = !doors.empty();
    const int started = int(doors.size());
    doors.clear();

    if (memoryAtMenuKb < 0 && any) memoryAtMenuKb = firstKb;
    Add({"memory: one session, peak resident (VmHWM)", Kb(memoryAtMenuKb) + " at the menu", "", "", "< 8 MB",
         "after showing the 1 MiB file " + Kb(displayKb) + "; in a ZModem transfer the door " + Kb(transferDoorKb) +
             ", dsz " + Kb(transferDszKb) + ", sz " + Kb(transferEngineKb)});
    Add({Fmt("memory: %d sessions at once", options.sessions),
         Fmt("sum VmHWM %.1f MB; sum Pss %.1f MB", hwm / 1024.0, pss / 1024.0), "",
         Fmt("Pss %.0f kB a session", double(pss) / std::max(1, atMenu)), "",
         Fmt("%d at the main menu; sum VmRSS %.1f MB; largest VmHWM %ld kB; Pss counts shared library pages once",
             atMenu, rss / 1024.0, largest)});
    Add({Fmt("hang-up of %d sessions at once", started), Fmt("%d of %d ended cleanly", clean, started), "", "", "all",
         "exit code 0 and DOOR.SYS written back, after the SIGHUP a BBS sends when its caller hangs up"});
    Add({Fmt("idle CPU, %d sessions at the menu", options.sessions),
         Fmt("%.1f ms CPU in %.0f s = %.3f %% of a core, all together", double(c1 - c0) / 1e6, seconds,
             double(c1 - c0) / 1e7 / seconds),
         "", "", "", ""});
}

void Usage() {
    std::fprintf(stderr,
                 "usage: trovbench [--quick] [--idle-seconds N] [--latency-seconds N] [--transfer-mib N] [--reps N]\n"
                 "                 [--sessions N] [--nodes N]\n"
                 "                 [--only idle,startup,transfer,screen,latency,display,records,sessions]\n"
                 "                 [--setup stdio|sysop|console|all] [--protocols ZMYCX] [--keep] [--trovander PATH]\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--pager") == 0) return MinimalPager(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--answer-keys") == 0) return KeyAnswerer();
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--quick") {
            options.idleSeconds = 10;
            options.startupRuns = 5;
            options.noAnswerRuns = 1;
            options.transferReps = 1;
            options.displayReps = 1;
            options.sessions = 20;
            options.recordingReps = 1;
            options.recordingNodes = 100;
            options.sessionsCpuSeconds = 5;
            options.transferBytes = 4u << 20;
            options.blockTransferBytes = 256u << 10;
            options.screenReps = 1;
            options.latencySeconds = 20;
        } else if (arg == "--idle-seconds") {
            options.idleSeconds = std::stoi(next());
        } else if (arg == "--latency-seconds") {
            options.latencySeconds = std::stoi(next());
        } else if (arg == "--nodes") {
            options.recordingNodes = std::stoi(next());
        } else if (arg == "--transfer-mib") {
            options.transferBytes = options.blockTransferBytes = size_t(std::stoi(next())) << 20;
        } else if (arg == "--reps") {
            options.transferReps = options.displayReps = options.screenReps = options.recordingReps = std::stoi(next());
        } else if (arg == "--sessions") {
            options.sessions = std::stoi(next());
        } else if (arg == "--only") {
            std::string list = next();
            for (size_t start = 0; start <= list.size();) {
                size_t comma = std::min(list.find(',', start), list.size());
                options.parts.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (arg == "--setup") {
            std::string which = next();
            options.consoleDisplay = which == "console" || which == "both" || which == "all";
            options.consoleOnly = which == "console";
            if (which == "stdio")
                options.setups = {Setup::Stdio};
            else if (which == "sysop")
                options.setups = {Setup::DeviceAndSysop};
            else if (which == "console")
                options.setups = {Setup::Stdio};
            else
                options.setups = {Setup::Stdio, Setup::DeviceAndSysop};
        } else if (arg == "--protocols") {
            options.protocols = next();
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--trovander") {
            // The door starts in its node folder: a relative path is taken from here.
            options.trovander = fs::absolute(next()).string();
        } else {
            Usage();
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    char root[] = "/tmp/trovbench.XXXXXX";
    if (mkdtemp(root) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    options.root = root;
    startLoad = LoadAverage();
    Say("trovbench: %s, work folder %s, %ld cores, load %s", options.trovander.c_str(), root, sysconf(_SC_NPROCESSORS_ONLN),
        startLoad.c_str());

    if (Wanted("idle")) MeasureIdle();
    if (Wanted("startup")) MeasureStartup();
    if (Wanted("transfer")) MeasureTransfers();
    if (Wanted("screen")) MeasureScreens();
    if (Wanted("latency")) MeasureLatency();
    if (Wanted("display")) MeasureDisplay();
    if (Wanted("records")) MeasureRecords();
    if (Wanted("sessions")) MeasureSessions();

    PrintTable();
    if (!keep) fs::remove_all(root);
    return 0;
}
