// The pieces the benchmark is made of: ptys, a caller's side that reads everything and answers the
// door's questions at once, the door started as a BBS starts it, and what /proc says about a process.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TelnetClient.h"

namespace bench {

int64_t NowNs();
double Ms(int64_t ns);

struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string name;  // the slave's path
};

// An 80 x 25 pty. raw: already in raw 8-bit mode at 38400 bps, as the door leaves its line; otherwise
// the kernel's defaults, as a line is before a program sets its own.
PtyPair OpenPty(bool raw);
void ClosePty(PtyPair& pty);

// One end of a pty as a terminal sees it. A thread reads all the time, so the program never blocks on
// a full pty, and notes when each piece arrived. It answers the cursor-position requests at once when
// answerProbe is set (as a UTF-8 terminal: the second request, after the probe's box character, finds
// the cursor one column on), and each page prompt with Enter when answerPages is set.
class PtyReader {
public:
    PtyReader(int master, bool keepBytes, bool answerProbe);
    ~PtyReader();
    PtyReader(const PtyReader&) = delete;
    PtyReader& operator=(const PtyReader&) = delete;

    // The offset of the first occurrence of text at or after from, waiting up to seconds; npos when it
    // did not come.
    size_t WaitFor(const std::string& text, size_t from, double seconds);
    // When the byte at this offset was read.
    int64_t TimeAt(size_t offset);
    size_t Total();
    int64_t LastByteNs();
    bool WaitTotal(size_t bytes, double seconds);
    void Send(const std::string& bytes);

    // Stops reading once the texts have come in this order, so that another reader can take the line.
    void PauseAfter(std::vector<std::string> texts);
    bool WaitPaused(double seconds);
    void Resume();

    std::atomic<bool> answerPages{false};
    std::atomic<int> pagesAnswered{0};
    // From each page answer to the next byte that came: how long the door took to go on.
    int64_t ReactionNs();
    std::atomic<int64_t> probeSeenNs{-1};
    std::atomic<int64_t> probeAnsweredNs{-1};
    std::atomic<int> probesAnswered{0};

private:
    void Loop();
    void Scan();

    int master;
    bool keepBytes;
    bool answerProbe;
    int wake[2] = {-1, -1};
    std::mutex mutex;
    std::condition_variable changed;
    std::string raw;   // all bytes read (only the last few when keepBytes is off)
    size_t rawBase = 0;  // the offset of raw[0]
    std::vector<std::pair<size_t, int64_t>> chunks;  // end offset, time read
    size_t total = 0;
    int64_t lastNs = 0;
    bool ended = false;
    bool stop = false;
    bool paused = false;
    std::vector<std::string> pauseTexts;
    size_t pauseStep = 0;
    size_t pauseFrom = 0;
    size_t probeScan = 0;
    size_t pageScan = 0;
    int64_t answeredAtNs = -1;  // the last page answer still waiting for the door's next byte
    int64_t reactionNs = 0;
    std::thread thread;
};

// A node folder as a BBS leaves it for the door: configuration, DOOR.SYS, caller record, texts, and
// the required file.
struct NodeFiles {
    std::string helpText;       // helpfile.txt
    size_t requiredBytes = 40000;
    std::string callerName = "ADA CALLER";  // DOOR.SYS's line 10, the name the caller list gets
    std::string bulletin = "trovd.bbs";     // the configuration's bulletin path
};
std::string MakeNode(const std::string& folder, const NodeFiles& files);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

enum class Setup {
    Stdio,           // the caller on the door's stdin/stdout, no sysop screen
    DeviceAndSysop,  // the caller on a pty named by MARLSTONE_COM1, the sysop's screen on the door's own tty
    Telnet           // the caller on a TCP connection named in a DOOR32.SYS, behind a telnet client on a pty
};

// The descriptor a telnet door inherits its connection on.
constexpr int kTelnetHandle = 40;
// The node's configuration pointed at a DOOR32.SYS for a telnet caller on kTelnetHandle.
void UseDoor32(const std::string& folder);

struct Door {
    pid_t pid = -1;
    int64_t startNs = 0;  // just before fork
    PtyPair line;
    PtyPair sysop;
    std::unique_ptr<PtyReader> caller;
    std::unique_ptr<PtyReader> sysopScreen;
    std::unique_ptr<e2e::TelnetClient> telnet;  // Telnet: between the line's pty and the connection
    std::string folder;
    bool exited = false;
    int status = 0;

    ~Door();
    // words: more of the command line after the configuration file (CP437, UTF8).
    bool Start(const std::string& trovander, const std::string& folderPath, Setup setup, bool answerProbe,
               const std::vector<std::string>& words = {});
    // From the intro's pause to the main menu's question.
    bool ToMainMenu(double seconds = 15);
    // Hangs up as a BBS does (SIGHUP), waits for the end, then kills what is left.
    void Stop();
};

// Process figures from /proc; -1 when the process is gone.
int64_t CpuNs(pid_t pid);            // time on a CPU, all threads, in ns
int64_t CpuTicksNs(pid_t pid);       // utime + stime, in ns (clock-tick resolution)
long StatusKb(pid_t pid, const char* field);  // "VmHWM", "VmRSS" from /proc/pid/status
long PssKb(pid_t pid);
long ContextSwitches(pid_t pid);
long WakeUps(pid_t pid);  // voluntary context switches of all its threads
std::vector<pid_t> Children(pid_t pid);
std::string Comm(pid_t pid);

// The environment a BBS gives a door: ours without the variables that would steer it from outside.
std::vector<std::string> DoorEnvironment(const std::vector<std::string>& extra);
[[noreturn]] void ExecWith(const std::vector<std::string>& argv, const std::vector<std::string>& env);

}  // namespace bench
