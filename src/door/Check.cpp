// The set-up check: the node's files read by start-up's own readers, in start-up's order, each step a
// check of the table below that says what it found or what is wrong, one line each. A reader that would
// stop the program (a drop file too short to be one) reports instead; nothing is written, locked for
// longer than a look, opened for the caller or shown on a terminal.
#include "door/Check.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/Text.h"
#include "base/WaysOut.h"
#include "door/Door.h"
#include "dos/DosFiles.h"
#include "dos/Spawner.h"
#include "dropfiles/DropFileTable.h"
#include "dropfiles/DropFiles.h"
#include "errors/Notice.h"
#include "serial/SerialPort.h"
#include "session/CommandLine.h"
#include "session/ConfigFile.h"
#include "session/DoorSession.h"
#include "session/LocalRefusal.h"
#include "session/StartSession.h"

namespace {

// The lines so far, counted for the verdict.
struct Report {
    int problems = 0;
    int warnings = 0;
    void Ok(const std::string& text) { Say("ok: " + text); }
    void Warning(const std::string& text) {
        ++warnings;
        Say("warning: " + text);
    }
    void Problem(const std::string& text) {
        ++problems;
        Say("problem: " + text);
    }
    static void Say(const std::string& line) { fputs((line + "\n").c_str(), stdout); }
};

// What the checks before have read, for the checks after.
struct Findings {
    std::string configPath;
    const DropFileFormat* format = nullptr;
    bool doorLinesRead = false;  // the configuration file's eight lines (ten with a port and a node)
    bool dropFileRead = false;
};

std::string UserName() {
    const passwd* user = getpwuid(geteuid());
    return user ? user->pw_name : "uid " + std::to_string(geteuid());
}

bool Accessible(const std::string& path, int mode) { return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }

std::string Plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

void ConfigurationFile(Findings& found, Report& report) {
    const std::string& path = found.configPath;
    FileInHand config("the configuration file", path);
    try {
        found.format = ReadFrameworkConfigLines(path);
        if (!found.format) report.Problem(UnknownDropFileText(path));
        size_t framework = ConfigLinesRead();
        ReadDoorConfigLines();  // four more, then closed
        found.doorLinesRead = true;
        report.Ok("the configuration file " + path + ": its " + std::to_string(framework + 4) + " lines read");
    } catch (const DoorError& e) {
        if (e.number != DosError::inputPastEnd) return report.Problem(FailureNotice(e.number));
        bool portLines = found.format && found.format->portLinesInConfig;
        report.Problem("the configuration file " + path + " ends after line " + std::to_string(ConfigLinesRead()) +
                       ", and the door reads " + (portLines ? "10" : "8") +
                       ": the drop file's path, the BBS's name, the sysop's first and last name, " +
                       (portLines ? "the port and the node, " : "") +
                       "the caller record file, the required file, the upgrade value and the bulletin's path; "
                       "add the missing lines");
    }
}

void DropFile(Findings& found, Report& report) {
    if (!found.format) return;
    FileInHand dropFile("the drop file", session.dropFilePath);
    try {
        ReadSessionDropFile(*found.format);
        SettleCallerRecord();
    } catch (const DoorError& e) {
        return report.Problem(FailureNotice(e.number));
    } catch (const UnusableDropFile& unusable) {
        return report.Problem(unusable.explanation);
    }
    found.dropFileRead = true;
    const DropFileRecord& record = session.dropFile;
    report.Ok("the drop file " + session.dropFilePath + ": a " + found.format->name + " for the caller " +
              record.fullName + ", " + Plural(record.minutesGiven, "minute") + " granted, node " +
              std::to_string(record.node));
    if (record.minutesGiven < 2)
        report.Problem("the drop file " + session.dropFilePath + " grants " + Plural(record.minutesGiven, "minute") +
                       ": a session ends when fewer than 2 minutes are left; check the time the BBS gives the door");
}

// A device named for the port must be there for the door to open: a character device this user may
// read and write.
std::string DeviceProblem(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::string("cannot be opened: ") + strerror(errno);
    if (!S_ISCHR(info.st_mode)) return "is no device";
    if (!Accessible(path, R_OK | W_OK)) return "may not be opened for reading and writing by user " + UserName();
    return "";
}

// Port n's line, as the door would open it.
void PortLine(Report& report) {
    int port = session.dropFile.commPort;
    std::string variable = "MARLSTONE_COM" + std::to_string(port);
    if (!SerialPort::IsDevice(port))
        return report.Ok("the caller's line: port " + std::to_string(port) +
                         ", the door's standard input and output (" + variable + " is not set to a device)");
    std::string device = getenv(variable.c_str());
    std::string problem = DeviceProblem(device);
    if (problem.empty()) return report.Ok("the caller's line: port " + std::to_string(port) + ", the device " + device);
    report.Problem("the caller's line: " + variable + " names " + device + ", which " + problem +
                   ": the door would stop with error 68; set " + variable + " to the caller's device, or to stdio");
}

void CallerLine(Findings& found, Report& report) {
    if (!found.dropFileRead) return;
    const DropFileRecord& record = session.dropFile;
    std::string why;
    bool inherited = record.kind == kDoor32Sys && !record.localOnly;
    if (inherited && TakeDoor32Line(why)) {
        report.Ok("the caller's line: descriptor " + std::to_string(record.door32Handle) + " as DOOR32.SYS says, " +
                  (record.door32CommType == 1 ? "a serial device" : "a TCP socket, spoken to in telnet"));
    } else {
        if (inherited)
            report.Warning("the drop file " + session.dropFilePath + " names comm type " +
                           std::to_string(record.door32CommType) + " on descriptor " +
                           std::to_string(record.door32Handle) + ", which " + why +
                           " here: a BBS leaves it open for the door it starts; started so, the door takes port "
                           "1's line");
        PortLine(report);
    }
    if (RefusedAsLocal())
        report.Problem(LocalRefusalText());
    else if (record.localOnly)
        report.Warning("the drop file " + session.dropFilePath +
                       " says the caller is local: the session is the sysop's, on the sysop's screen, and sends no "
                       "file; let the BBS write a remote caller's drop file");
    else
        report.Ok("the session is a remote caller's: it would not be refused as local");
}

void CallerRecord(Findings& found, Report& report) {
    if (!found.doorLinesRead) return;
    try {
        ReadCallerRecord();
        report.Ok("the caller record file " + door.callerRecordFile + ": read, its first line \"" +
                  door.recordLines[0] + "\"");
    } catch (const DoorError& e) {
        report.Problem(FailureNotice(e.number));
    }
}

void RequiredFile(Findings& found, Report& report) {
    if (!found.doorLinesRead) return;
    FileInHand file("the required file", door.requiredFile);
    try {
        long long bytes = DosFileLength(door.requiredFile);
        report.Ok("the required file " + door.requiredFile + ": " + std::to_string(bytes) + " bytes, readable");
    } catch (const DoorError& e) {
        report.Problem(FailureNotice(e.number) + "; no caller could download it");
    }
}

// A file the door writes: its role and name as configured.
struct WrittenFile {
    std::string role;
    std::string name;
};

std::vector<WrittenFile> FilesWritten(const Findings& found) {
    std::vector<WrittenFile> files = {
        {"the caller list", "trovd.dat"},
        {"the sysop notice", "lastcall.txt"},
        {"the error log", "MARLST.ERR"},
    };
    if (found.format && found.format->write) {
        const std::string& path = session.dropFilePath;
        files.push_back({"the drop file", found.format->doorSysBeside ? DoorSysBeside(path) : path});
    }
    if (found.doorLinesRead) {
        files.push_back({"the caller record file", door.callerRecordFile});
        files.push_back({"the bulletin", door.callerBulletin});
    }
    return files;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

// Every folder the door writes a file in takes new files (a rewrite goes through one beside the old
// file, and a missing file is made), and every such file that is there may be written.
void WrittenFolders(Findings& found, Report& report) {
    std::map<std::string, std::vector<std::string>> folders;  // folder -> what is written there
    const std::string user = UserName();
    int before = report.problems;
    for (const WrittenFile& file : FilesWritten(found)) {
        std::string path = ResolveDosName(Trim(file.name));
        folders[FolderOf(path)].push_back(file.role + " " + file.name);
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && !Accessible(path, W_OK))
            report.Problem(file.role + " " + file.name + " may not be written by user " + user +
                           ": the door writes it after a call; let that user write it (chown or chmod)");
    }
    std::vector<std::string> names;
    for (const auto& [folder, written] : folders) {
        char real[PATH_MAX];
        std::string shown = realpath(folder.c_str(), real) ? real : folder;
        names.push_back(shown);
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            report.Problem("the folder " + shown + " of " + Joined(written) + " is not there: make it, or name another");
        else if (!Accessible(folder, W_OK | X_OK))
            report.Problem("the folder " + shown + " may not be written by user " + user + ", and the door writes " +
                           Joined(written) + " there (a rewrite goes through a new file beside the old one; a "
                           "missing file is made): let that user write to the folder (chown or chmod)");
    }
    if (report.problems == before) report.Ok("the folders the door writes, writable by user " + user + ": " + Joined(names));
}

// Where a program run by name is found, as execvp looks: PATH, or its default.
std::string OnPath(const std::string& word) {
    for (const std::string& entry : PathEntries("/bin:/usr/bin")) {
        std::string path = (entry.empty() ? "." : entry) + "/" + word;
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && Accessible(path, X_OK)) return path;
    }
    return "";
}

// The engines dsz runs for each protocol, by the names it runs them by.
struct Engine {
    const char* word;
    const char* protocols;
};
const Engine kEngines[] = {
    {"sz", "ZModem and Moby-Turbo"},
    {"sb", "YModem"},
    {"sx", "XModem and XModem-CRC"},
};

void Programs(Findings&, Report& report) {
    int before = report.problems;
    std::string dsz = FindProgram("dsz");
    if (dsz.empty())
        report.Problem("dsz, which sends the file, is neither beside trovander nor on PATH: install it beside "
                       "trovander (cmake --install puts it there)");
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    for (const Engine& engine : kEngines)
        if (OnPath(engine.word).empty())
            report.Problem(std::string(engine.word) + ", the engine dsz runs for " + engine.protocols +
                           ", is not on PATH (" + path + "): install lrzsz, or start the door with it on PATH");
    if (report.problems == before) report.Ok("dsz " + dsz + ", and its engines sz, sb and sx on PATH");
}

// Shown to the caller when they are there; a session without them shows "File not found!" in their
// place and goes on, so they are warnings.
void ShownFiles(Findings&, Report& report) {
    const struct {
        const char* name;
        const char* shown;
    } files[] = {
        {"helpfile.txt", "the help screen"},
        {"sendform.txt", "the download offer"},
    };
    bool all = true;
    for (const auto& file : files) {
        if (FileExists(file.name)) continue;
        all = false;
        report.Warning(std::string(file.name) + " is not there or cannot be read: " + file.shown +
                       " shows \"File not found!\" in its place and the session goes on; put the text there");
    }
    if (all) report.Ok("helpfile.txt and sendform.txt there");
}

// A look at the caller list's lock: taken shared without waiting and given back at once, so a session
// that wants it meanwhile has it on its next try.
void ListLock(Findings&, Report& report) {
    std::string list = ResolveDosName("trovd.dat");
    int fd = open(list.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return report.Ok("the caller list trovd.dat: not there yet, so not locked");
    bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) flock(fd, LOCK_UN);
    close(fd);
    if (!held) return report.Ok("the caller list trovd.dat: not locked");
    report.Problem("the caller list trovd.dat is locked by another process: a caller who downloads now is not "
                   "added to it, nor to the bulletin; end the process that holds it (fuser -v trovd.dat)");
}

using Check = void (*)(Findings&, Report&);

// In start-up's order: each check goes on from what those before it read.
const Check kChecks[] = {ConfigurationFile, DropFile, CallerLine, CallerRecord, RequiredFile,
                         WrittenFolders,    Programs, ShownFiles, ListLock};

}  // namespace

int CheckNode(const std::string& commandLine) {
    Report report;
    Findings found;
    try {
        found.configPath = ParseCommandLine(commandLine).configPath;
    } catch (const DoorError& e) {
        found.configPath = PartsBesideIrq(commandLine).configPath;
        report.Problem("the command line's /%IRQ%: the IRQ environment variable holds a number too large (error " +
                       std::to_string(e.number) + "); set IRQ to the line's interrupt");
    }
    ReportDropFileStops(true);
    for (Check check : kChecks) check(found, report);
    if (report.problems == 0) {
        std::string warnings = report.warnings ? " (" + Plural(report.warnings, "warning") + ")" : "";
        Report::Say("verdict: a caller could be served" + warnings);
        return 0;
    }
    Report::Say("verdict: no caller could be served: " + Plural(report.problems, "problem") + " to mend");
    return 1;
}
