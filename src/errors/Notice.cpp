// The line on standard error that says what stopped the door: kept until the terminals are given back,
// written only where it cannot reach the caller.
#include "errors/Notice.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <vector>

#include "dos/DosFiles.h"
#include "dos/ErrorNumbers.h"
#include "errors/ErrorTrap.h"
#include "errors/SystemLog.h"
#include "serial/SerialPort.h"

namespace {

NoticeTerminals terminals;
bool Asked(bool (*question)()) { return question && question(); }

std::string pending;
std::vector<std::string> survived;
std::string lastWords;

struct HeldFile {
    const char* role;
    std::string name;
    unsigned stamp;
};
std::vector<HeldFile> held;
// The file whose scope a failure is unwinding out of: the error trap runs after the unwinding, in the
// handler, and must still know it.
HeldFile unwound{nullptr, {}, 0};

struct Advice {
    int number;
    const char* text;
};

// What a sysop can do about each failure the door logs.
const Advice kAdvice[] = {
    {53, "check that it is there and that its name is right"},
    {76, "a folder on its path is missing; check the path"},
    {70, "the door's user may not open it; check its permissions and its folder's"},
    {61, "the disk is full or the file may grow no further; make room"},
    {62, "it is shorter than its format needs; check what writes it"},
    {6, "a number in it is too large for its field; check what writes it"},
    {63, "its record number is out of range; check what writes it"},
    {64, "the name cannot be a file's name; check the configuration"},
    {75, "it cannot be used as a file; check what stands at that path"},
    {57, "the device failed; check the line"},
    {68, "the device cannot be opened; check MARLSTONE_COMn and the device"},
    {24, "the device does not answer; check the line"},
    {7, "the machine is out of memory"},
};

// Where one number stands for failures a sysop mends in different ways, the errno it came from says
// which, in place of the number's advice.
struct CauseAdvice {
    int err;
    std::string (*advice)();
};

// "no more than 5 files open at once", as the limit stands.
std::string OpenFileLimit() {
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "no more files open";
    return "no more than " + std::to_string(limit.rlim_cur) + " files open at once";
}

const CauseAdvice kCauseAdvice[] = {
    {EMFILE,
     [] {
         return "too many open files: the door may have " + OpenFileLimit() +
                "; raise that limit (ulimit -n) where the BBS starts the door";
     }},
    {ENFILE, [] { return std::string("too many open files on this machine; raise its limit (fs.file-max)"); }},
};

bool SameFile(int a, int b) {
    struct stat sa {}, sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

FileInHand::FileInHand(const char* role, const std::string& name) {
    unwound = HeldFile{nullptr, {}, 0};
    held.push_back({role, name, NextFailureStamp()});
}

FileInHand::~FileInHand() {
    if (std::uncaught_exceptions() > 0 && held.back().stamp > unwound.stamp) unwound = held.back();
    held.pop_back();
}

void SetNoticeTerminals(const NoticeTerminals& told) { terminals = told; }

bool StandardErrorIsCallerLine() {
    // Whatever kind the open line is (a socket or a descriptor the BBS handed over included).
    for (int fd : {SerialPort::InputFd(), SerialPort::OutputFd()})
        if (fd >= 0 && SameFile(STDERR_FILENO, fd)) return true;
    if (Asked(terminals.localSession) || Asked(terminals.lineIsDevice)) return false;
    return SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO);
}

void Notice(const std::string& text) { pending = text; }

// A survived failure's line is final at once, so the system log has it with the moment it happened; the
// notice may still be replaced until the end.
void AddNotice(const std::string& text) {
    survived.push_back(text);
    SystemLogFailure(text);
}

void SayOnRestoredTerminal(const std::string& text) { lastWords = text; }

void WriteNotice() {
    if (!lastWords.empty() && Asked(terminals.localSession) && isatty(STDOUT_FILENO)) {
        std::string words = "\n" + lastWords + "\n";
        ssize_t ignored = write(STDOUT_FILENO, words.data(), words.size());
        (void)ignored;
    }
    lastWords.clear();
    if (!pending.empty()) {
        survived.push_back(pending);
        SystemLogFailure(pending);
    }
    pending.clear();
    std::string lines;
    for (const std::string& text : survived) lines += "trovander: " + text + "\n";
    survived.clear();
    if (lines.empty() || StandardErrorIsCallerLine()) return;
    ssize_t ignored = write(STDERR_FILENO, lines.data(), lines.size());
    (void)ignored;
}

std::string FailureNotice(int errorNumber) {
    std::string text = ErrorText(errorNumber) + " (error " + std::to_string(errorNumber) + ")";
    const HeldFile* file = held.empty() ? nullptr : &held.back();
    if (unwound.role && (!file || unwound.stamp > file->stamp)) file = &unwound;
    const std::string& failed = LastFailedName();
    if (!failed.empty() && (!file || LastFailedStamp() > file->stamp) && !(file && (failed == file->name || failed == ResolveDosName(file->name)))) {
        text += " with " + failed;
        if (file) text += std::string(" (") + file->role + " " + file->name + ")";
    } else if (file) {
        text += std::string(" with ") + file->role + " " + file->name;
    }
    int err = LastFailedErrno();
    for (const CauseAdvice& cause : kCauseAdvice)
        if (cause.err == err && DosErrorNumber(err) == errorNumber) return text + ": " + cause.advice();
    for (const Advice& advice : kAdvice)
        if (advice.number == errorNumber) return text + ": " + advice.text;
    return text;
}
