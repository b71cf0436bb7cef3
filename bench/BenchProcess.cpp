// The benchmark's ptys, caller's side, node folders, door start-up and /proc readings.
#include "BenchProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Runs programs for the benchmark on pseudo-terminals and watches them from outside. Door::Start
// opens the ptys, builds the environment, forks and execs, and hands each pty's master to a
// PtyReader. The reader's thread stores the bytes with their arrival times, answers prompts and
// signals `changed`, on which callers block in WaitFor, WaitTotal or WaitPaused. A node folder
// must be made with MakeNode before a door starts in it, and Stop, which the destructor also
// calls, ends the process before the readers and ptys go. The functions at the end read a
// process's figures from /proc and can be used on any pid.
extern char** environ;

namespace bench {

// Monotonic, so setting the wall clock cannot bend a measured interval. MeasureIdle also turns
// this value into a steady_clock time point, which holds because both count from the same origin
// on Linux.
int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double Ms(int64_t ns) { return double(ns) / 1e6; }

// On failure both descriptors are -1, which is what callers test.
PtyPair OpenPty(bool raw) {
    PtyPair pty;
    termios settings{};
    cfmakeraw(&settings);
    cfsetspeed(&settings, B38400);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    char name[128] = {0};
    if (openpty(&pty.master, &pty.slave, name, raw ? &settings : nullptr, &size) != 0) return PtyPair{};
    // Without close-on-exec, each program started later would inherit this pty, and a stray copy
    // of the slave would keep the reader from ever seeing the line end. The child's dup2 copies on
    // 0, 1 and 2 do not carry the flag.
    fcntl(pty.master, F_SETFD, FD_CLOEXEC);
    fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
    pty.name = name;
    return pty;
}

// Can be called twice, since closed descriptors become -1. Code that closes or hands over the
// slave earlier must set it to -1 itself, or a reused descriptor number would be closed here.
void ClosePty(PtyPair& pty) {
    if (pty.master >= 0) close(pty.master);
    if (pty.slave >= 0) close(pty.slave);
    pty.master = pty.slave = -1;
}

// ---------------------------------------------------------------------------------------------------

namespace {

constexpr const char* kProbe = "\x1b[6n";
constexpr const char* kProbeAnswer = "\x1b[1;1R";
constexpr const char* kUtf8ProbeAnswer = "\x1b[1;2R";
// Both forms of the page prompt end so; the closing pause does not.
constexpr const char* kPagePrompt = "to Exit";
// What a counting reader keeps of the bytes read: enough for the largest piece a text waited for can
// come in (a whole frame of the sysop's screen is one write of a few kilobytes).
constexpr size_t kKeepWhenCounting = 16384;

// Carries on after short writes and interrupted calls; any other failure drops the rest without a
// report.
void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

}  // namespace

PtyReader::PtyReader(int masterFd, bool keep, bool answer) : master(masterFd), keepBytes(keep), answerProbe(answer) {
    // Both ends are non-blocking so that Loop can empty the pipe by reading until a read fails.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    thread = std::thread([this] { Loop(); });
}

// The thread may be waiting in either of two places: the notify wakes it from the condition
// variable, the byte from poll. The pipe is closed only after the join because Loop still uses it.
// The master is not closed here: its owner must keep it open until the reader is gone.
PtyReader::~PtyReader() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    (void)!write(wake[1], "x", 1);
    thread.join();
    close(wake[0]);
    close(wake[1]);
}

// Waits while paused, then polls and reads without the lock, so callers are never held up by a
// silent line. Only the bookkeeping for the bytes read runs under the lock.
void PtyReader::Loop() {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stop || !paused; });
            if (stop) return;
            // A master whose slaves are all closed polls as ready at once, so polling on would
            // spin. The thread parks here until the destructor sets stop.
            if (ended) {
                changed.wait(lock, [&] { return stop; });
                return;
            }
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The byte only interrupts poll. If the line has nothing either, the loop goes back to
        // look at stop and paused again.
        if (fds[1].revents != 0) {
            char drain[64];
            while (read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents == 0) continue;
        ssize_t n = read(master, buffer.data(), buffer.size());
        // Taken before the lock, so that time spent waiting for the mutex does not count as the
        // program's.
        int64_t now = NowNs();
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        std::lock_guard<std::mutex> lock(mutex);
        if (n <= 0) {
            // No slave open any more: the program has closed the line, or ended.
            ended = true;
            changed.notify_all();
            continue;
        }
        raw.append(buffer.data(), size_t(n));
        total += size_t(n);
        lastNs = now;
        // Each entry holds the offset just past its piece: reads of 10 and then 5 bytes give ends
        // 10 and 15. TimeAt relies on these ends rising.
        chunks.emplace_back(total, now);
        // Must come before Scan, which may answer another page prompt and start the next interval.
        if (answeredAtNs >= 0) {
            reactionNs += now - answeredAtNs;
            answeredAtNs = -1;
        }
        Scan();
        // Trimming waits until more than 65536 bytes are held, then keeps the last 16384, so the
        // costly erase is rare. With 70000 held, 53616 go and rawBase grows by as much, which
        // keeps absolute offsets valid. The single remaining chunk gives all earlier bytes the
        // time of this read. Scan has already seen the new bytes by now.
        if (!keepBytes && raw.size() > 4 * kKeepWhenCounting) {
            size_t drop = raw.size() - kKeepWhenCounting;
            raw.erase(0, drop);
            rawBase += drop;
            chunks.clear();
            chunks.emplace_back(total, now);
        }
        changed.notify_all();
    }
}

// Runs under the lock, on the bytes just read.
void PtyReader::Scan() {
    // Offsets count from the first byte ever read, while raw begins at rawBase. With rawBase
    // 53616, a search from 60000 starts at raw[6384], and the result is shifted back.
    auto find = [&](const std::string& text, size_t from) {
        size_t at = raw.find(text, from > rawBase ? from - rawBase : 0);
        return at == std::string::npos ? std::string::npos : at + rawBase;
    };
    if (answerProbe) {
        for (size_t at; (at = find(kProbe, probeScan)) != std::string::npos;) {
            const char* answer = probesAnswered == 0 ? kProbeAnswer : kUtf8ProbeAnswer;
            // The time the request was read, not the time it was found, so scanning does not
            // count; the answer's time is taken after its write.
            if (probesAnswered == 0) probeSeenNs = lastNs;
            WriteAll(master, answer, strlen(answer));
            if (probesAnswered++ == 0) probeAnsweredNs = NowNs();
            probeScan = at + strlen(kProbe);
        }
        // The last 3 bytes stay in the search because a 4-byte request may be split between two
        // reads: with total 100 the next scan starts at 97. The start never moves back, so an
        // answered request is not matched again.
        if (total > 3 && probeScan < total - 3) probeScan = total - 3;
    }
    if (answerPages) {
        const size_t length = strlen(kPagePrompt);
        for (size_t at; (at = find(kPagePrompt, pageScan)) != std::string::npos;) {
            WriteAll(master, "\r", 1);
            answeredAtNs = NowNs();
            ++pagesAnswered;
            pageScan = at + length;
        }
        if (total >= length && pageScan < total - length + 1) pageScan = total - length + 1;
    } else {
        // Keeps up with the line while answering is off, so that prompts already past are not
        // answered once it is switched on.
        pageScan = total;
    }
    // Each text is looked for only after the end of the one before, and one read may complete
    // several. With no texts set the loop does not run and the reader never pauses.
    while (pauseStep < pauseTexts.size()) {
        size_t at = find(pauseTexts[pauseStep], pauseFrom);
        if (at == std::string::npos) {
            size_t length = pauseTexts[pauseStep].size();
            if (total >= length && pauseFrom < total - length + 1) pauseFrom = total - length + 1;
            break;
        }
        pauseFrom = at + pauseTexts[pauseStep].size();
        // Set on the reading thread itself, so no further read happens before Loop stops at its
        // wait. Bytes that came in the same read after the last text have already been taken.
        if (++pauseStep == pauseTexts.size()) paused = true;
    }
}

// Returns an absolute offset that can be passed to TimeAt. On a counting reader, text that has
// been trimmed away can no longer be found.
size_t PtyReader::WaitFor(const std::string& text, size_t from, double seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    size_t found = std::string::npos;
    size_t searchFrom = from;
    auto present = [&] {
        size_t at = raw.find(text, searchFrom > rawBase ? searchFrom - rawBase : 0);
        if (at != std::string::npos) {
            found = at + rawBase;
            return true;
        }
        // Each wake-up searches only what is new, plus the last size - 1 bytes, where a split
        // match could begin.
        if (total >= text.size() && searchFrom < total - text.size() + 1) searchFrom = total - text.size() + 1;
        // An ended line stops the wait early with npos, but only after the search above has looked
        // at its final bytes.
        return ended || stop;
    };
    changed.wait_for(lock, std::chrono::duration<double>(seconds), present);
    return found;
}

int64_t PtyReader::TimeAt(size_t offset) {
    std::lock_guard<std::mutex> lock(mutex);
    // Finds the first piece whose end lies beyond the offset. With ends 10 and 15, offset 9
    // belongs to the first read and offset 10 to the second. An offset not yet read gets the time
    // of the last read.
    auto it = std::upper_bound(chunks.begin(), chunks.end(), offset,
                               [](size_t value, const std::pair<size_t, int64_t>& c) { return value < c.first; });
    return it == chunks.end() ? lastNs : it->second;
}

int64_t PtyReader::ReactionNs() {
    std::lock_guard<std::mutex> lock(mutex);
    return reactionNs;
}

size_t PtyReader::Total() {
    std::lock_guard<std::mutex> lock(mutex);
    return total;
}

int64_t PtyReader::LastByteNs() {
    std::lock_guard<std::mutex> lock(mutex);
    return lastNs;
}

bool PtyReader::WaitTotal(size_t bytes, double seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    // The wait also succeeds when the line ends, so the count is tested once more to tell the two
    // apart.
    return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return total >= bytes || ended; }) &&
           total >= bytes;
}

void PtyReader::Send(const std::string& bytes) { WriteAll(master, bytes.data(), bytes.size()); }

void PtyReader::PauseAfter(std::vector<std::string> texts) {
    std::lock_guard<std::mutex> lock(mutex);
    pauseTexts = std::move(texts);
    pauseStep = 0;
    // Only bytes read after this call count, so call it before sending the key that brings the
    // texts, as DoorTransfer does before its B.
    pauseFrom = total;
}

bool PtyReader::WaitPaused(double seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return paused || ended; }) && paused;
}

// Also disarms texts that have not matched yet; another pause needs a new PauseAfter. Bytes that
// another reader took meanwhile are missing from this reader's total and offsets.
void PtyReader::Resume() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        paused = false;
        pauseTexts.clear();
        pauseStep = 0;
    }
    changed.notify_all();
    (void)!write(wake[1], "x", 1);
}

// ---------------------------------------------------------------------------------------------------

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file. Reading to the
// end of the stream also suits /proc, whose files report no size.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

namespace {

std::string CrLf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    return bytes;
}

}  // namespace

// The parent folder must exist; a node folder already there is reused and its files are
// overwritten. Returns the path of the required file.
std::string MakeNode(const std::string& folder, const NodeFiles& files) {
    mkdir(folder.c_str(), 0755);
    const std::vector<std::string> doorSys = {
        "COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", files.callerName, "RIVERTON, WY", "307-555-0100",
        "307-555-0101", "SECRET", "20", "42", "12/20/26", "3600", "60", "GR", "24", "N", "1,2,3", "1",
        "12/31/27", "17", "Z", "3", "12", "0", "2000", "01/02/70", "C:\\BBS\\MAIN\\", "C:\\BBS\\GEN\\",
        "SAM SYSOP", "ADA", "00:00", "Y", "N", "Y", "7", "0", "12/20/26", "10:00", "09:00", "99", "0", "120",
        "4096", "", "3", "5",
    };
    WriteFile(folder + "/trovd.cfg",
              CrLf({"DOOR.SYS", "Sample BBS", "Sam", "Sysop", "caller.rec", "special.zip", "30", files.bulletin}));
    WriteFile(folder + "/DOOR.SYS", CrLf(doorSys));
    WriteFile(folder + "/caller.rec", CrLf({"ADA CALLER", "RIVERTON, WY", "line 3"}));
    WriteFile(folder + "/helpfile.txt", files.helpText.empty() ? CrLf({"Help line 1", "Help line 2"}) : files.helpText);
    WriteFile(folder + "/sendform.txt", CrLf({"The sysop's special file follows."}));
    WriteFile(folder + "/trovd.def", "E      0     0 bps    0 cps   0 errors     0    0 NO-TRANSFER-LOG 0\r\n");
    // Bytes that do not compress and hold every value, so the engines escape what they must.
    std::string required(files.requiredBytes, '\0');
    // A fixed start gives the same bytes on every run. It must not be zero, since shifts and
    // exclusive-ors would then yield only zeros.
    uint32_t state = 2463534242u;
    for (char& c : required) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state & 0xFF);
    }
    WriteFile(folder + "/special.zip", required);
    return folder + "/special.zip";
}

// ---------------------------------------------------------------------------------------------------

std::vector<std::string> DoorEnvironment(const std::vector<std::string>& extra) {
    static const char* const kSteering[] = {"MARLSTONE_COM1", "MARLSTONE_COM2", "MARLSTONE_COM3", "MARLSTONE_COM4",
                                            "PCBDRIVE",       "PCBDIR",         "PCBDAT",         "IRQ",
                                            "DSZLOG",         "LINES",          "COLUMNS",        "TERM"};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // The whole name is compared, so a variable that merely begins like one of these stays. An
        // entry without "=" is taken as all name.
        std::string name = entry.substr(0, entry.find('='));
        bool steering = false;
        for (const char* s : kSteering) steering = steering || name == s;
        if (!steering) env.push_back(entry);
    }
    // Added after the filter, as are the extras, so each of these names has just the value given
    // here.
    env.push_back("TERM=xterm-256color");
    for (const std::string& e : extra) env.push_back(e);
    return env;
}

// The pointers refer to the strings in argv and env, which have to live until the exec. A program
// name without a slash is looked up in PATH.
void ExecWith(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    execvpe(args[0], args.data(), vars.data());
    // Reached only when the exec failed. _exit keeps the forked child from flushing the parent's
    // copied stdio buffers or running its exit handlers.
    _exit(127);
}

// Callers may return early after a failed step; the process is still ended and reaped.
Door::~Door() { Stop(); }

// Replaces the trovd.cfg that MakeNode wrote, so it has to run after it. The bulletin is set to
// trovd.bbs whatever NodeFiles named.
void UseDoor32(const std::string& folder) {
    WriteFile(folder + "/trovd.cfg",
              CrLf({"door32.sys", "Sample BBS", "Sam", "Sysop", "caller.rec", "special.zip", "30", "trovd.bbs"}));
    WriteFile(folder + "/door32.sys", CrLf({"2", std::to_string(kTelnetHandle), "38400", "Sample BBS 2.0", "42",
                                            "ADA CALLER", "ADA", "20", "60", "1", "3"}));
}

namespace {

// The door on its end of a loopback connection, inherited as kTelnetHandle; the client's end goes to a
// telnet client on the line's pty, which the caller's reader reads.
bool StartOnTelnet(Door& door, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   bool answerProbe) {
    int clientEnd = -1, doorEnd = -1;
    if (!e2e::ConnectOverLoopback(clientEnd, doorEnd)) return false;
    std::string errLog = door.folder + "/stderr.log";
    door.startNs = NowNs();
    door.pid = fork();
    if (door.pid == 0) {
        setsid();
        int quiet = open("/dev/null", O_RDWR);
        int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(err, 2);
        dup2(doorEnd, kTelnetHandle);
        // Leaves the door just 0, 1, 2 and kTelnetHandle, whatever else the benchmark has open at
        // that moment.
        close_range(3, kTelnetHandle - 1, 0);
        close_range(kTelnetHandle + 1, ~0U, 0);
        if (chdir(door.folder.c_str()) != 0) _exit(126);
        signal(SIGPIPE, SIG_DFL);
        ExecWith(argv, env);
    }
    // With a copy left open here, the connection would not close when the door ends.
    close(doorEnd);
    if (door.pid < 0) {
        close(clientEnd);
        return false;
    }
    door.caller = std::make_unique<PtyReader>(door.line.master, true, answerProbe);
    door.telnet = std::make_unique<e2e::TelnetClient>();
    // Once started, the client has both descriptors; otherwise they are closed here. Either way
    // the slave becomes -1, so that ClosePty leaves it alone. After a false return the door may
    // still be running, and Stop ends it.
    bool started = e2e::StartTelnetClient(*door.telnet, door.line.slave, clientEnd, false);
    if (!started) {
        close(door.line.slave);
        close(clientEnd);
    }
    door.line.slave = -1;
    return started;
}

}  // namespace

// True means that the fork worked, not that the door runs: a failed chdir or exec shows only as
// exit code 126 or 127 and as a prompt that never comes.
bool Door::Start(const std::string& trovander, const std::string& folderPath, Setup setup, bool answerProbe,
                 const std::vector<std::string>& words) {
    folder = folderPath;
    // On telnet the door holds a socket and not this pty, so the line has to be raw from the
    // start.
    line = OpenPty(setup == Setup::Telnet);
    if (line.master < 0) return false;
    std::vector<std::string> extra;
    if (setup == Setup::DeviceAndSysop) {
        sysop = OpenPty(false);
        if (sysop.master < 0) return false;
        extra.push_back("MARLSTONE_COM1=" + line.name);
    }
    std::vector<std::string> env = DoorEnvironment(extra);
    std::vector<std::string> argv = {trovander, "trovd.cfg"};
    argv.insert(argv.end(), words.begin(), words.end());
    if (setup == Setup::Telnet) {
        UseDoor32(folder);
        return StartOnTelnet(*this, argv, env, answerProbe);
    }
    std::string errLog = folder + "/stderr.log";
    // Before the fork, so that making the process counts as start-up time.
    startNs = NowNs();
    pid = fork();
    if (pid == 0) {
        int tty = setup == Setup::Stdio ? line.slave : sysop.slave;
        // Only a session leader can take a controlling terminal, so setsid comes before the ioctl.
        // It also gives the door a process group of its own, which Stop can kill as a whole.
        setsid();
        ioctl(tty, TIOCSCTTY, 0);
        dup2(tty, 0);
        dup2(tty, 1);
        if (setup == Setup::Stdio) {
            // Kept out of the caller's bytes. Opened before the chdir because the path is taken
            // from the benchmark's own directory.
            int err = open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
        } else {
            dup2(tty, 2);
        }
        if (chdir(folder.c_str()) != 0) _exit(126);
        // The benchmark ignores SIGPIPE, and an ignored signal stays ignored across exec.
        signal(SIGPIPE, SIG_DFL);
        ExecWith(argv, env);
    }
    if (pid < 0) return false;
    caller = std::make_unique<PtyReader>(line.master, true, answerProbe);
    if (setup == Setup::Stdio) {
        // While a slave copy is open here, the reader cannot see the line end when the door exits.
        close(line.slave);
        line.slave = -1;
    } else {
        // The line's slave stays open here, as a modem line stays there while the door runs: bytes the
        // door sends before it opens the line wait for it instead of hanging the line up.
        sysopScreen = std::make_unique<PtyReader>(sysop.master, false, false);
        close(sysop.slave);
        sysop.slave = -1;
    }
    return true;
}

// Each of the two waits may take the full time, so the default can last 30 seconds.
bool Door::ToMainMenu(double seconds) {
    size_t at = caller->WaitFor("to Continue", 0, seconds);
    if (at == std::string::npos) return false;
    // Taken before Enter is sent, so that the answer cannot arrive ahead of the offset searched
    // from.
    size_t from = caller->Total();
    caller->Send("\r");
    return caller->WaitFor("selection now: ", from, seconds) != std::string::npos;
}

// Allows about 5 seconds (500 waits of 10 ms) after the hang-up, then kills the group and the
// process. The readers stay alive meanwhile, so that a door writing its last screen is not stuck
// on a full pty. A caller that has reaped the door itself must set exited, as DoorTransfer does.
// Calling it again is harmless.
void Door::Stop() {
    if (pid > 0 && !exited) {
        kill(pid, SIGHUP);
        for (int i = 0; i < 500; ++i) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                exited = true;
                break;
            }
            usleep(10000);
        }
        if (!exited) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            exited = true;
        }
    }
    // The reader threads use the masters, so they go before the ptys are closed.
    caller.reset();
    sysopScreen.reset();
    ClosePty(line);
    ClosePty(sysop);
}

// ---------------------------------------------------------------------------------------------------

int64_t CpuNs(pid_t pid) {
    // Adds the first schedstat field of each thread now alive; one that ends between the listing
    // and the open adds nothing.
    std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(taskDir.c_str());
    if (dir == nullptr) return -1;
    int64_t sum = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(taskDir + "/" + entry->d_name + "/schedstat");
        long long onCpu = 0;
        if (in >> onCpu) sum += onCpu;
    }
    closedir(dir);
    return sum;
}

int64_t CpuTicksNs(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or ")", so counting starts
    // after the last one. The text from close + 2 begins with field 3, which is why the loop
    // starts at 3. At 100 ticks a second, one tick counts as 10000000 ns.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return (utime + stime) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

long StatusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string name;
    // The colon makes the match exact. The value is returned as it stands, so ContextSwitches can
    // read plain counts through it; -1 also means that the field is absent.
    std::string wanted = std::string(field) + ":";
    while (in >> name) {
        if (name == wanted) {
            long kb = -1;
            in >> kb;
            return kb;
        }
        std::getline(in, name);
    }
    return -1;
}

long PssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string name;
    while (in >> name) {
        // Other fields that only begin with Pss do not match; their lines are skipped whole.
        if (name == "Pss:") {
            long kb = -1;
            in >> kb;
            return kb;
        }
        std::getline(in, name);
    }
    return -1;
}

long ContextSwitches(pid_t pid) {
    // This status file counts the main thread only; WakeUps sums over all threads.
    long voluntary = StatusKb(pid, "voluntary_ctxt_switches");
    long involuntary = StatusKb(pid, "nonvoluntary_ctxt_switches");
    return voluntary < 0 ? -1 : voluntary + involuntary;
}

long WakeUps(pid_t pid) {
    std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(taskDir.c_str());
    if (dir == nullptr) return -1;
    long sum = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(taskDir + "/" + entry->d_name + "/status");
        for (std::string name; in >> name;) {
            // The whole word is compared, so the nonvoluntary line is passed over.
            if (name == "voluntary_ctxt_switches:") {
                long count = 0;
                if (in >> count) sum += count;
                break;
            }
            std::getline(in, name);
        }
    }
    closedir(dir);
    return sum;
}

std::vector<pid_t> Children(pid_t pid) {
    // Lists the children made by the main thread; the result is empty when there are none or the
    // process is gone.
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> kids;
    pid_t child;
    while (in >> child) kids.push_back(child);
    return kids;
}

std::string Comm(pid_t pid) {
    std::string name = ReadFile("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

}  // namespace bench
