// What the fuzz targets share: a private scratch folder that is the current directory while an input
// runs, a fake clock so that no wait sleeps, a fresh session for every input, inputs that carry several
// files, the ways a session may rightly stop, and the checks on what a writer leaves behind.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FakeClock.h"
#include "console/LocalScreen.h"
#include "errors/Endings.h"
#include "serial/SerialPort.h"
#include "session/CommandLine.h"
#include "session/ConfigFile.h"
#include "session/DoorSession.h"
#include "errors/Endings.h"

namespace fuzz {

// Stands between the files of an input that carries several (a drop file and the files beside it).
inline const std::string kFileSeparator = "\n=next file=\n";

// The files of such an input, in order; an input with fewer parts leaves the later files missing.
inline std::vector<std::string> SplitFiles(const std::string& input) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t at = input.find(kFileSeparator, from);
        if (at == std::string::npos) break;
        parts.push_back(input.substr(from, at - from));
        from = at + kFileSeparator.size();
    }
    parts.push_back(input.substr(from));
    return parts;
}

// The first lines of an input (split at LF alone) and what follows them.
inline std::vector<std::string> TakeLines(std::string& input, size_t count) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        size_t end = input.find('\n');
        lines.push_back(input.substr(0, end));
        input = end == std::string::npos ? std::string() : input.substr(end + 1);
    }
    return lines;
}

// A name the program may be made to open without leaving the scratch folder. Everything outside it is
// off limits: a device such as /dev/zero or a terminal would make a read run forever, which would be
// the input's doing, not a fault.
inline bool StaysInside(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name.empty() || (name[0] != '/' && name.find("..") == std::string::npos);
}

// libFuzzer reports the abort together with the input that caused it.
[[noreturn]] inline void Broken(const char* what, const char* file, int line) {
    fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    abort();
}
#define FUZZ_CHECK(condition) ((condition) ? void(0) : ::fuzz::Broken(#condition, __FILE__, __LINE__))

class Scratch {
  public:
    static Scratch& Get() {
        static Scratch scratch;
        return scratch;
    }
    const std::string& Path() const { return path_; }
    const std::string& Home() const { return home_; }
    FakeClock clock;

  private:
    Scratch() {
        // tmpfs where there is one: the writers sync every file they replace.
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/trovander-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        path_ = pattern;
        home_ = std::filesystem::current_path();
        // No run may take the fuzzer's terminal for the sysop's screen, or wait for a key from it.
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) dup2(null, STDIN_FILENO), close(null);
        // A caller's line that is always hung up: start-up opens it and finds the carrier gone.
        for (int port = 1; port <= 4; ++port) setenv(("MARLSTONE_COM" + std::to_string(port)).c_str(), "/dev/null", 1);
        for (const char* name : {"PCBDAT", "PCBDRIVE", "PCBDIR", "IRQ"}) unsetenv(name);
        SetClock(&clock);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::current_path(home_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path_, home_;
};

// A small deterministic spread of an input over the minutes of a day, so inputs see the clock at many
// times (midnight included) and a crash still replays with the same time.
inline int MinuteOfDay(const std::string& input) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : input) hash = (hash ^ c) * 16777619u;
    return int(hash % 1440);
}

// One input's run: the scratch folder emptied and made the current directory, a new session, a blank
// local screen, no configuration, no caller's line, the clock at the given minute of 12-21-1992.
class Run {
  public:
    explicit Run(int minuteOfDay) : scratch_(Scratch::Get()) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(scratch_.Path(), ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        if (chdir(scratch_.Path().c_str()) != 0) abort();
        ResetSession();
        ResetLocalScreen();
        LocalSetWindow(1, 23);
        CloseConfig();
        SerialPort::ArmCarrierEvent(false);
        SerialPort::Close();
        char program[] = "trovander";
        char* argv[] = {program, nullptr};
        SetCommandLine(1, argv);
        scratch_.clock = FakeClock{};
        scratch_.clock.Set(minuteOfDay / 60, minuteOfDay % 60, 0);
    }
    ~Run() {
        SerialPort::ArmCarrierEvent(false);
        SerialPort::Close();
        if (chdir(scratch_.Home().c_str()) != 0) abort();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    std::string Path(const std::string& name) const { return scratch_.Path() + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    bool SameFile(const std::string& a, const std::string& b) const {
        std::error_code ignored;
        return std::filesystem::equivalent(Path(a), Path(b), ignored);
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

  private:
    Scratch& scratch_;
};

// Runs body; a run-time failure on its way to the error trap and the end of the program are outcomes
// like any other, so only what escapes besides them (a crash, an abort, any other exception) is a find.
template <class F>
bool Completes(F&& body) {
    try {
        body();
        return true;
    } catch (const DoorError&) {
    } catch (const ProgramExit&) {
    }
    return false;
}

// A drop-file reader or writer run on the session's drop file and record, as start-up and the end do.
template <class Record>
bool StepCompletes(void (*step)(const std::string& path, Record& record)) {
    return Completes([step] { step(session.dropFilePath, session.dropFile); });
}

// A text drop file as its writer leaves it: exactly `count` lines, each ended by CR LF (the fields come
// from lines of the file that was read, so none of them holds a line end of its own).
inline bool CrLfLines(const std::string& bytes, size_t count) {
    size_t lines = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') return false;
        if (bytes[i] == '\r') {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') return false;
            ++lines, ++i;
        }
    }
    return lines == count && (bytes.empty() || bytes.back() == '\n');
}

// A record written back in place: as long as it was, and every byte outside the writer's ranges
// [from, to) as it was read.
inline bool KeptOutside(const std::string& before, const std::string& after,
                        std::initializer_list<std::pair<size_t, size_t>> written) {
    if (before.size() != after.size()) return false;
    for (size_t i = 0; i < before.size(); ++i) {
        bool set = false;
        for (const auto& range : written) set = set || (i >= range.first && i < range.second);
        if (!set && before[i] != after[i]) return false;
    }
    return true;
}

}  // namespace fuzz
