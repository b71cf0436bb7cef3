// Measures the door on this machine, each figure next to a reference run at the same time: idle cost
// at the main menu, start-up to the intro, transfers through the door, file display, and memory.
// Prints one table; it reports figures and never fails on a time.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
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
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "Receiver.h"
#include "door/Door.h"
#include "session/DoorSession.h"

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
    size_t transferBytes = 20u << 20;
    size_t displayBytes = 1u << 20;
    int recordingNodes = 1000;
    int recordingReps = 3;
    std::vector<size_t> largeDisplayBytes = {10u << 20};
    std::vector<std::string> parts;  // empty: all
    std::vector<Setup> setups = {Setup::Stdio, Setup::DeviceAndSysop};
    std::string protocols = "ZYX";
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

void PrintTable() {
    const char* heads[] = {"figure", "door", "reference (same run, same time)", "ratio", "target"};
    size_t widths[5];
    for (int i = 0; i < 5; ++i) widths[i] = std::strlen(heads[i]);
    for (const Row& r : table) {
        const std::string* cells[] = {&r.what, &r.door, &r.reference, &r.ratio, &r.target};
        for (int i = 0; i < 5; ++i) widths[i] = std::max(widths[i], cells[i]->size());
    }
    auto line = [&](const std::string* cells[5]) {
        std::printf("|");
        for (int i = 0; i < 5; ++i) std::printf(" %-*s |", int(widths[i]), cells[i]->c_str());
        std::printf("\n");
    };
    std::string h[5];
    for (int i = 0; i < 5; ++i) h[i] = heads[i];
    const std::string* hp[] = {&h[0], &h[1], &h[2], &h[3], &h[4]};
    line(hp);
    std::string dashes[5];
    for (int i = 0; i < 5; ++i) dashes[i] = std::string(widths[i], '-');
    const std::string* dp[] = {&dashes[0], &dashes[1], &dashes[2], &dashes[3], &dashes[4]};
    line(dp);
    for (const Row& r : table) {
        const std::string* cells[] = {&r.what, &r.door, &r.reference, &r.ratio, &r.target};
        line(cells);
    }
    std::printf("\n");
    for (const Row& r : table)
        if (!r.note.empty()) std::printf("- %s: %s\n", r.what.c_str(), r.note.c_str());
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------------
// The reference for paging: the same exchange with nothing else to do. A page of 21 lines goes out in
// one write, then the prompt, then one key is awaited and the screen cleared.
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
            page.clear();
            lines = 0;
            if (read(STDIN_FILENO, &key, 1) != 1) return 1;
            put("\x1b[2J");
        }
    }
    put(page + " Press <ENTER> to Continue ");
    (void)!read(STDIN_FILENO, &key, 1);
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

// Idle is measured as what an idle wait costs: CPU time and wake-ups a minute, beside `sleep` waiting
// through the same window on the same machine.
void MeasureIdle() {
    Say("idle: three doors at the main menu (one with a console attached) and sleep, all for %d s", options.idleSeconds);
    std::string nodeA = Folder("idle-stdio"), nodeB = Folder("idle-device"), nodeC = Folder("idle-attached");
    MakeNode(nodeA, {});
    MakeNode(nodeB, {});
    MakeNode(nodeC, {});
    Door a, b, c;
    if (!a.Start(options.trovander, nodeA, Setup::Stdio, true) || !b.Start(options.trovander, nodeB, Setup::DeviceAndSysop, true) ||
        !c.Start(options.trovander, nodeC, Setup::Stdio, true) || !a.ToMainMenu() || !b.ToMainMenu() || !c.ToMainMenu()) {
        Add({"idle", "door did not reach the main menu", "", "", "", ""});
        return;
    }
    // The sysop's console on c: `trovander --attach` on a terminal of its own, read all the time.
    PtyPair consolePty = OpenPty(false);
    auto consoleScreen = std::make_unique<PtyReader>(consolePty.master, false, false);
    Child attach = Spawn({options.trovander, "--attach", nodeC}, consolePty.slave, consolePty.slave);
    auto endConsole = [&] {
        c.Stop();
        Reap(attach);
        consoleScreen.reset();
        ClosePty(consolePty);
    };
    if (consoleScreen->WaitFor("selection", 0, 15) == std::string::npos) {
        Add({"idle", "the console did not attach", "", "", "", ""});
        endConsole();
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
    auto look = [](pid_t pid) { return Figures{CpuNs(pid), StatusKb(pid, "voluntary_ctxt_switches")}; };
    const int64_t t0 = NowNs();
    Figures a0 = look(a.pid), b0 = look(b.pid), c0 = look(c.pid), s0 = look(sleeper.pid);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t0)) +
                                  std::chrono::seconds(options.idleSeconds));
    Figures a1 = look(a.pid), b1 = look(b.pid), c1 = look(c.pid), s1 = look(sleeper.pid);
    const double minutes = double(NowNs() - t0) / 60e9;
    kill(sleeper.pid, SIGKILL);
    Reap(sleeper);
    ClosePty(sleepLine);
    memoryAtMenuKb = StatusKb(a.pid, "VmHWM");

    const double sleepMs = double(s1.cpu - s0.cpu) / 1e6 / minutes, sleepWakes = double(s1.wakeUps - s0.wakeUps) / minutes;
    auto row = [&](const char* what, const Figures& f0, const Figures& f1, const char* target) {
        double ms = double(f1.cpu - f0.cpu) / 1e6 / minutes, wakes = double(f1.wakeUps - f0.wakeUps) / minutes;
        Add({what, Fmt("%.3f ms CPU a minute, %.1f wake-ups a minute", ms, wakes),
             Fmt("sleep: %.3f ms CPU a minute, %.1f wake-ups a minute", sleepMs, sleepWakes),
             Fmt("door - sleep: %+.3f ms, %+.1f wake-ups a minute", ms - sleepMs, wakes - sleepWakes), target,
             Fmt("over %.1f minutes; wake-ups are the process's voluntary context switches", minutes)});
    };
    row("idle at main menu, caller on stdio (no sysop screen)", a0, a1, "<= 1 wake-up a minute");
    row("idle at main menu, line + sysop screen", b0, b1, "the status clock's: 60 a minute");
    row("idle at main menu, caller on stdio, console attached", c0, c1, "the status clock's: 60 a minute");
    endConsole();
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
        std::vector<double> exec;
        for (int i = 0; i < options.startupRuns; ++i) {
            for (Kind& kind : kinds) {
                StartupRun run = OneStartup(node, setup, true, kind.words);
                if (std::isnan(run.total)) continue;
                kind.total.push_back(run.total);
                kind.toProbe.push_back(run.toProbe);
                kind.afterAnswer.push_back(run.afterAnswer);
            }
            exec.push_back(OneExec());
        }
        for (const Kind& kind : kinds)
            Add({Fmt("start-up to intro, %s answered at once, %s", kind.label,
                     setup == Setup::Stdio ? "stdio" : "line + sysop"),
                 Range(kind.total, " ms", 1), "echo started to its bytes: " + Range(exec, " ms", 2),
                 Fmt("door/echo %.1f", Median(kind.total) / Median(exec)), "< 50 ms + answer",
                 Fmt("start to probe %.1f ms, first answer to the intro's last byte %.1f ms", Median(kind.toProbe),
                     Median(kind.afterAnswer))});
    }
    std::vector<double> total, afterProbe;
    for (int i = 0; i < options.noAnswerRuns; ++i) {
        StartupRun run = OneStartup(node, Setup::Stdio, false);
        if (!std::isnan(run.total)) total.push_back(run.total);
    }
    Add({"start-up to intro, probe never answered", Range(total, " ms", 1), "the probe's wait, 36 ticks: 1978 ms",
         Fmt("door - wait %.1f ms", Median(total) - 36 * 1000 / 18.2), "< 50 ms + 2 s", ""});
}

// ---------------------------------------------------------------------------------------------------

struct Protocol {
    const char* name;
    char letter;
    std::vector<std::string> engine;    // as the front-end runs it
    std::vector<std::string> receiver;  // the caller's program
};

const Protocol kProtocols[] = {
    {"ZModem", 'Z', {"sz"}, {"rz"}},
    {"YModem", 'Y', {"sb", "-k"}, {"rb"}},
    {"XModem", 'X', {"sx", "-t", "20"}, {"rx", "-c", "special.zip"}},
};

struct TransferRun {
    bool ok = false;
    double seconds = NAN;        // from the start to the whole file at the receiver
    double senderSeconds = NAN;  // from the start to the sender's end
    double firstSeconds = NAN;   // from the start to the first bytes of the file at the receiver
    double screenSeconds = NAN;  // from the receiver's exit to the success screen at the caller
    int receiverStatus = -1;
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

// The sender started, the receiver on the line's master behind the socketpair relay: the run from the
// sender's start to the whole file at the receiver and the sender's end.
TransferRun SendAlone(const std::function<Child()>& startSender, const std::vector<std::string>& receiverArgv,
                      int master, const std::string& node, const std::string& into, std::latch& go) {
    TransferRun run;
    const std::string received = into + "/special.zip";
    go.arrive_and_wait();
    Child sender = startSender();
    Receiver receiver;
    if (!StartReceiver(receiver, receiverArgv, into, dup(master))) {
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
        if (complete < 0 && size >= long(options.transferBytes)) complete = now;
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
    run.receiverStatus = FinishReceiver(receiver, 30);
    if (complete < 0 && FileSize(received) >= long(options.transferBytes)) complete = NowNs();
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

// sz (or sb, sx) alone on a pty in raw mode, to the receiver behind the socketpair relay.
TransferRun DirectTransfer(const Protocol& p, const std::string& node, const std::string& into, std::latch& go) {
    PtyPair pty = OpenPty(true);
    std::vector<std::string> argv = p.engine;
    argv.push_back("--");
    argv.push_back("special.zip");
    TransferRun run = SendAlone([&] { return Spawn(argv, pty.slave, pty.slave, node); }, p.receiver, pty.master, node,
                                into, go);
    ClosePty(pty);
    return run;
}

// dsz alone on a telnet connection (DSZ_TELNET=1): its relay and sz, the connection, the telnet client and
// the pty to the receiver, as the door's telnet transfer has them, without the door.
TransferRun TelnetDszTransfer(const Protocol& p, const std::string& node, const std::string& into, std::latch& go) {
    TransferRun run;
    PtyPair pty = OpenPty(true);
    int clientEnd = -1, dszEnd = -1;
    e2e::TelnetClient client;
    if (!e2e::ConnectOverLoopback(clientEnd, dszEnd) || !e2e::StartTelnetClient(client, pty.slave, clientEnd, false)) {
        run.note = "no telnet connection";
        go.count_down();
        return run;
    }
    pty.slave = -1;
    const std::string dsz = (fs::path(options.trovander).parent_path() / "dsz").string();
    std::vector<std::string> argv = {dsz, "port", "1", "handshake", "both"};
    argv.insert(argv.end(), p.engine.begin(), p.engine.end());
    argv.push_back("special.zip");
    auto start = [&] {
        Child child;
        child.startNs = NowNs();
        child.pid = fork();
        if (child.pid == 0) {
            setsid();
            dup2(dszEnd, 0);
            dup2(dszEnd, 1);
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            close_range(3, ~0U, 0);
            if (chdir(node.c_str()) != 0) _exit(126);
            ExecWith(argv, DoorEnvironment({"DSZ_TELNET=1", "DSZLOG=" + node + "/dszlog.log"}));
        }
        close(dszEnd);
        return child;
    };
    run = SendAlone(start, p.receiver, pty.master, node, into, go);
    ClosePty(pty);
    return run;
}

// The caller goes through the menus, picks the protocol, answers B, and starts the receiver when the
// door clears the screen for the transfer.
TransferRun DoorTransfer(const Protocol& p, const std::string& node, const std::string& into, std::latch& go,
                         Setup setup = Setup::Stdio) {
    TransferRun run;
    const std::string received = into + "/special.zip";
    fs::remove(node + "/lastcall.txt");
    Door door;
    auto fail = [&](const std::string& why) {
        run.note = why;
        go.count_down();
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
    go.arrive_and_wait();
    const int64_t start = NowNs();
    caller.Send("b");
    if (!caller.WaitPaused(15)) {
        run.note = "no clear screen before the transfer";
        return run;
    }
    Receiver receiver;
    if (!StartReceiver(receiver, p.receiver, into, dup(door.line.master))) {
        run.note = "receiver did not start";
        return run;
    }
    int64_t complete = -1, first = -1, senderEnd = -1, lastLook = 0;
    pid_t dsz = -1, engine = -1;
    for (;;) {
        int64_t now = NowNs();
        long size = FileSize(received);
        if (first < 0 && size > 0) first = now;
        if (complete < 0 && size >= long(options.transferBytes)) complete = now;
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
    int64_t receiverEnd = -1;
    {
        std::unique_lock<std::mutex> lock(receiver.mutex);
        if (receiver.ended.wait_for(lock, std::chrono::seconds(30), [&] { return receiver.exited; }))
            receiverEnd = NowNs();
    }
    run.receiverStatus = FinishReceiver(receiver, 30);
    if (complete < 0 && FileSize(received) >= long(options.transferBytes)) complete = NowNs();
    size_t beforeScreen = caller.Total();
    caller.Resume();
    if (receiverEnd > 0 && caller.WaitFor("successfully downloaded", beforeScreen, 15) != std::string::npos)
        run.screenSeconds = double(NowNs() - receiverEnd) / 1e9;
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

using TransferFunction = TransferRun (*)(const Protocol&, const std::string&, const std::string&, std::latch&);

// One row: runs of the door on `setup` beside runs of the reference, at the same time, to their receivers.
void MeasureTransfer(const Protocol& p, Setup setup, const std::string& row, TransferFunction reference,
                     const std::string& referenceName) {
    const double mb = double(options.transferBytes) / (1 << 20);
    Say("transfer: %s, %.0f MiB, %d runs of the door beside %s", row.c_str(), mb, options.transferReps,
        referenceName.c_str());
    std::vector<double> ratios, doorTimes, directTimes, doorSender, directSender, doorFirst, directFirst, screens;
    std::string notes;
    for (int rep = 0; rep < options.transferReps; ++rep) {
        std::string node = Folder(Fmt("transfer-%c-%d", p.letter, rep));
        std::string direct = Folder(Fmt("transfer-%c-%d-direct", p.letter, rep));
        std::string intoDoor = Folder(Fmt("transfer-%c-%d-rx-door", p.letter, rep));
        std::string intoDirect = Folder(Fmt("transfer-%c-%d-rx-direct", p.letter, rep));
        NodeFiles files;
        files.requiredBytes = options.transferBytes;
        MakeNode(node, files);
        fs::copy_file(node + "/special.zip", direct + "/special.zip", fs::copy_options::overwrite_existing);
        std::latch go(2);
        TransferRun viaDoor, alone;
        std::thread doorThread([&] { viaDoor = DoorTransfer(p, node, intoDoor, go, setup); });
        std::thread directThread([&] { alone = reference(p, direct, intoDirect, go); });
        doorThread.join();
        directThread.join();
        Say("  run %d: door %.3f s (first data %.3f s, sender's end %.3f s) %s%s | alone %.3f s (first data %.3f s, "
            "sender's end %.3f s) %s%s",
            rep, viaDoor.seconds, viaDoor.firstSeconds, viaDoor.senderSeconds, viaDoor.ok ? "ok" : "FAILED ",
            viaDoor.note.c_str(), alone.seconds, alone.firstSeconds, alone.senderSeconds, alone.ok ? "ok" : "FAILED ",
            alone.note.c_str());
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
            if (!std::isnan(viaDoor.screenSeconds)) screens.push_back(viaDoor.screenSeconds);
            directFirst.push_back(alone.firstSeconds);
        }
        fs::remove_all(node);
        fs::remove_all(direct);
    }
    Add({Fmt("transfer %.0f MiB %s", mb, row.c_str()),
         doorTimes.empty() ? "failed" : Fmt("%.2f s = %.2f MiB/s", Median(doorTimes), mb / Median(doorTimes)),
         directTimes.empty() ? "-"
                             : Fmt("%s: %.2f s = %.2f MiB/s", referenceName.c_str(), Median(directTimes),
                                   mb / Median(directTimes)),
         ratios.empty() ? "-" : "throughput " + Range(ratios, "", 3), ">= 0.95",
         Fmt("door: caller's B to the whole file at the receiver, through the menus, dsz and %s; first data "
             "%.2f s (alone %.2f s); sender's end %.2f s (alone %.2f s)",
             p.engine[0].c_str(), Median(doorFirst), Median(directFirst), Median(doorSender), Median(directSender)) +
             notes});
    Add({Fmt("receiver's end to success screen, %s", row.c_str()),
         screens.empty() ? "failed" : Fmt("%.3f s", Median(screens)), "-", screens.empty() ? "-" : Range(screens, " s", 3),
         "<= 0.5 s",
         "from the receiver's exit, the sender's last words received, to the success screen's first line at the "
         "caller (dsz's drain, the door's quiet moment, the log check)"});
}

void MeasureTransfers() {
    for (const Protocol& p : kProtocols) {
        if (options.protocols.find(p.letter) == std::string::npos) continue;
        std::string engine;
        for (const std::string& w : p.engine) engine += (engine.empty() ? "" : " ") + w;
        MeasureTransfer(p, Setup::Stdio, p.name, DirectTransfer, engine + " alone");
    }
    // The caller on a telnet connection: the door, dsz's relay and sz, beside dsz's relay and sz alone on the
    // same kind of connection, behind the same telnet client.
    if (options.protocols.find('Z') != std::string::npos)
        MeasureTransfer(kProtocols[0], Setup::Telnet, "ZModem over telnet", TelnetDszTransfer,
                        "dsz's telnet relay and sz alone");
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

DisplayRun DoorDisplay(const std::string& node, Setup setup) {
    DisplayRun run;
    Door door;
    if (!door.Start(options.trovander, node, setup, true)) return run;
    // The caller's reader stops at the menu's question and the lean one takes the line.
    PtyReader& caller = *door.caller;
    if (caller.WaitFor("to Continue", 0, 15) == std::string::npos) return run;
    caller.PauseAfter({"selection now: "});
    caller.Send("\r");
    if (!caller.WaitPaused(15)) return run;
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
void MeasureDisplayOf(size_t size, Setup setup) {
    std::string node = Folder(Fmt("display-%zu-%d", size, int(setup)));
    NodeFiles files;
    files.helpText = TextOfSize(size);
    MakeNode(node, files);
    const std::string file = node + "/helpfile.txt";
    const size_t lines = size_t(std::count(files.helpText.begin(), files.helpText.end(), '\n'));
    const double mib = double(size) / (1 << 20);
    Say("display: %.0f MiB, %zu lines, %d runs of the door and the minimal pager in turns", mib, lines,
        options.displayReps);
    // The ratios are taken run by run (each door run beside the pager run right after it), so that a
    // change in the machine's load between runs moves both sides of a ratio alike.
    std::vector<double> doorMs, pagerMs, doorCpu, pagerCpu, wallRatio, cpuRatio, cat, growth;
    DisplayRun door, pager;
    for (int rep = 0; rep < options.displayReps; ++rep) {
        door = DoorDisplay(node, setup);
        pager = PagerDisplay(file);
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
        if (setup == Setup::Stdio) displayKb = std::max(displayKb, door.afterKb);
    }
    const char* where = setup == Setup::Stdio ? "stdio" : "line + sysop";
    Add({Fmt("display %.0f MiB text, %s: wall", mib, where), Range(doorMs, " ms", 1),
         "minimal pager: " + Range(pagerMs, " ms", 1) + "; cat alone: " + Range(cat, " ms", 2),
         "door/pager " + Range(wallRatio, "", 2), "<= 1.5",
         Fmt("%zu lines, %d page prompts answered at once by a lean reader, %zu bytes to the caller (the pager's %zu)",
             lines, door.lean.pages, door.lean.bytes, pager.lean.bytes) +
             (std::isnan(door.sysopKb) ? "" : Fmt("; %.0f kB to the sysop's terminal", door.sysopKb))});
    Add({Fmt("display %.0f MiB text, %s: CPU", mib, where), Range(doorCpu, " ms", 1),
         "minimal pager: " + Range(pagerCpu, " ms", 1), "door/pager " + Range(cpuRatio, "", 2), "<= 1.3",
         Fmt("CPU while the file was shown; %ld context switches in the door's last run, %ld in the pager's", door.switches,
             pager.switches)});
    Add({Fmt("display %.0f MiB text, %s: memory", mib, where),
         Fmt("VmHWM %ld kB after, %ld kB at the menu", door.afterKb, door.menuKb), "",
         "growth " + Range(growth, " kB", 0), "< 1024 kB", "peak resident size of the door, before and after the display"});
}

void MeasureDisplay() {
    for (Setup setup : options.setups) MeasureDisplayOf(options.displayBytes, setup);
    for (size_t size : options.largeDisplayBytes) MeasureDisplayOf(size, Setup::Stdio);
}

// ---------------------------------------------------------------------------------------------------

// Successes recorded at the same moment by many nodes: each a process in a node folder of its own that
// records its caller (the caller list line and the bulletin) when all are let go at once. Shared: every
// node's trovd.dat is a link to one list, every bulletin line names one path. Separate: a list and a
// bulletin each.
struct RecordingRun {
    double ms = NAN;
    bool whole = false;
    std::string note;
};

RecordingRun RecordAtOnce(const std::string& top, int nodes, bool shared) {
    RecordingRun run;
    fs::create_directories(top);
    if (shared) WriteFile(top + "/shared.dat", "");
    int go[2];
    if (pipe(go) != 0) return run;
    std::vector<pid_t> children;
    for (int n = 0; n < nodes; ++n) {
        const std::string node = Fmt("%s/node%04d", top.c_str(), n);
        fs::create_directories(node);
        if (shared) fs::create_symlink(top + "/shared.dat", node + "/trovd.dat");
        const std::string bulletin = shared ? top + "/bulletin.bbs" : node + "/bulletin.bbs";
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char byte;
            (void)!read(go[0], &byte, 1);
            if (chdir(node.c_str()) != 0) _exit(2);
            session.dropFile.fullName = Fmt("CALLER %04d", n);
            try {
                RecordCaller(bulletin);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        if (pid > 0) children.push_back(pid);
    }
    close(go[0]);
    usleep(200000);  // all of them waiting
    const int64_t start = NowNs();
    close(go[1]);
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    run.ms = Ms(NowNs() - start);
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
            if (!listWhole(list, 1) || ReadFile(node + "/bulletin.bbs") != CallerBulletinText(list)) ++bad;
        }
    }
    run.whole = failed == 0 && bad == 0 && int(children.size()) == nodes;
    run.note = Fmt("%d of %d processes failed, %d records not whole", failed, nodes, bad);
    fs::remove_all(top);
    return run;
}

void MeasureRecords() {
    const int nodes = options.recordingNodes;
    Say("records: %d nodes recording a success at once, one shared list and bulletin beside separate ones", nodes);
    std::vector<double> shared, separate;
    bool whole = true;
    std::string notes;
    for (int rep = 0; rep < options.recordingReps; ++rep) {
        RecordingRun one = RecordAtOnce(options.root + "/records-shared", nodes, true);
        RecordingRun apart = RecordAtOnce(options.root + "/records-separate", nodes, false);
        Say("  run %d: shared %.1f ms (%s), separate %.1f ms (%s)", rep, one.ms, one.note.c_str(), apart.ms,
            apart.note.c_str());
        whole = whole && one.whole && apart.whole;
        shared.push_back(one.ms);
        separate.push_back(apart.ms);
        if (!one.whole) notes += " shared: " + one.note + ";";
        if (!apart.whole) notes += " separate: " + apart.note + ";";
    }
    Add({Fmt("%d successes at once, one shared list and bulletin", nodes), Range(shared, " ms", 0),
         Fmt("%d separate lists and bulletins: ", nodes) + Range(separate, " ms", 0),
         Fmt("shared/separate %.2f", Median(shared) / Median(separate)), "every record whole",
         std::string(whole ? "every list line whole, every caller listed, every bulletin its list's byte for byte"
                           : "NOT WHOLE:" + notes) +
             "; from the moment all are let go to the last one's end; each a process recording its caller"});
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
                 "usage: trovbench [--quick] [--idle-seconds N] [--transfer-mib N] [--reps N] [--sessions N]\n"
                 "                 [--only idle,startup,transfer,display,records,sessions] [--setup stdio|sysop|both]\n"
                 "                 [--protocols ZYX] [--keep] [--trovander PATH]\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--pager") == 0) return MinimalPager(argv[2]);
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
            options.sessionsCpuSeconds = 5;
            options.transferBytes = 2u << 20;
        } else if (arg == "--idle-seconds") {
            options.idleSeconds = std::stoi(next());
        } else if (arg == "--transfer-mib") {
            options.transferBytes = size_t(std::stoi(next())) << 20;
        } else if (arg == "--reps") {
            options.transferReps = options.displayReps = std::stoi(next());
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
            if (which == "stdio")
                options.setups = {Setup::Stdio};
            else if (which == "sysop")
                options.setups = {Setup::DeviceAndSysop};
            else
                options.setups = {Setup::Stdio, Setup::DeviceAndSysop};
        } else if (arg == "--protocols") {
            options.protocols = next();
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--trovander") {
            options.trovander = next();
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
    Say("trovbench: %s, work folder %s, %ld cores, load %s", options.trovander.c_str(), root, sysconf(_SC_NPROCESSORS_ONLN),
        ReadFile("/proc/loadavg").substr(0, 14).c_str());

    if (Wanted("idle")) MeasureIdle();
    if (Wanted("startup")) MeasureStartup();
    if (Wanted("transfer")) MeasureTransfers();
    if (Wanted("display")) MeasureDisplay();
    if (Wanted("records")) MeasureRecords();
    if (Wanted("sessions")) MeasureSessions();

    std::printf("\nTrovander benchmarks, %s, load average at the end %s\n", root,
                ReadFile("/proc/loadavg").substr(0, 14).c_str());
    PrintTable();
    if (!keep) fs::remove_all(root);
    return 0;
}
