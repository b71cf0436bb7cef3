// The one way a run-time failure ends the door: the error on the sysop's screen, one line appended to
// MARLST.ERR, and the end of the program without writing the drop file back.
#include "errors/ErrorTrap.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/Clock.h"
#include "console/Banner.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminal.h"
#include "console/SysopWait.h"
#include "dos/DosFiles.h"
#include "errors/Endings.h"
#include "errors/Notice.h"

namespace {

struct ErrorEntry {
    DosError::Number number;
    const char* text;
};

const ErrorEntry kErrors[] = {
    {DosError::nextWithoutFor, "NEXT without FOR"},
    {DosError::syntaxError, "Syntax Error"},
    {DosError::returnWithoutGosub, "RETURN without GOSUB"},
    {DosError::outOfData, "Out of DATA"},
    {DosError::illegalFunctionCall, "Illegal Function Call"},
    {DosError::overflow, "Overflow"},
    {DosError::outOfMemory, "Out of Memory"},
    {DosError::subscriptOutOfRange, "Subscript out of range"},
    {DosError::duplicateDefinition, "Duplicate Definition"},
    {DosError::divisionByZero, "Division by Zero"},
    {DosError::typeMismatch, "Type Mismatch"},
    {DosError::outOfStringSpace, "Out of String Space"},
    {DosError::deviceTimeout, "Device Timeout"},
    {DosError::forWithoutNext, "FOR without NEXT"},
    {DosError::whileWithoutWend, "WHILE without WEND"},
    {DosError::wendWithoutWhile, "WEND without WHILE"},
    {DosError::fieldOverflow, "FIELD overflow"},
    {DosError::badFileNumber, "Bad File Number"},
    {DosError::fileNotFound, "File not found"},
    {DosError::badFileMode, "Bad File Mode"},
    {DosError::fileAlreadyOpen, "File already OPEN"},
    {DosError::deviceIoError, "Device I/O Error"},
    {DosError::fileAlreadyExists, "File Already Exists"},
    {DosError::diskFull, "Disk Full"},
    {DosError::inputPastEnd, "Input Past End"},
    {DosError::badRecordNumber, "Bad record number"},
    {DosError::badFileName, "Bad file name"},
    {DosError::deviceUnavailable, "Device unavailable"},
    {DosError::permissionDenied, "Permission denied"},
    {DosError::pathFileAccessError, "Path/File access error"},
    {DosError::pathNotFound, "Path not found"},
};

// A number in the log line: the sign position (blank or "-"), the digits and one trailing blank.
std::string LogNumber(int n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; }

}  // namespace

// The exit code after the trap: the BBS can tell a failed door from one that ended its session.
constexpr int kErrorExitCode = 1;

std::string ErrorText(int number) {
    for (const ErrorEntry& e : kErrors)
        if (e.number == number) return e.text;
    return "Undefined error";
}

std::string ErrorLogLine(int number, int location, const std::string& date, const std::string& time) {
    return "Marlstone: ERROR # " + LogNumber(number) + " in Line" + LogNumber(location) + " ON " + date + " AT " + time +
           "\r\n";
}

namespace {

// The core handlers write the line before their banner; the trap that follows then writes none.
bool errorLineWritten = false;

// A descriptor held back for the error log: a door that has run out of descriptors (too many open
// files) still writes its line, on the one it gives up for that moment. Never one of the standard three,
// which a BBS may have started the door without.
int reservedDescriptor = -1;

void ReserveDescriptor() {
    if (reservedDescriptor >= 0) return;
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && fd < 3) {
        int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = high;
    }
    reservedDescriptor = fd;
}

// The reserve given up while the log is written, and taken again for the next line.
struct ReserveLent {
    ReserveLent() {
        if (reservedDescriptor >= 0) close(reservedDescriptor);
        reservedDescriptor = -1;
    }
    ~ReserveLent() { ReserveDescriptor(); }
    ReserveLent(const ReserveLent&) = delete;
    ReserveLent& operator=(const ReserveLent&) = delete;
};

// notice: what the line on standard error says about the failure, told before the log is written,
// whose own failure would name another file. A failure the session survives keeps its own line there;
// the one that ends the program is the notice.
void AppendErrorLine(int16_t errorNumber, int16_t location, const std::string& notice, bool survived = false) {
    void (*say)(const std::string&) = survived ? AddNotice : Notice;
    try {
        AppendToErrorLog(ErrorLogLine(errorNumber, location, ClockDate(), ClockTimeText()));
        say(notice + "; logged in MARLST.ERR");
    } catch (const DoorError& e) {
        // The log cannot be written: the line is lost, which the notice says.
        say(notice + "; MARLST.ERR could not be written (" + ErrorText(e.number) + ")");
    }
}

// A pause is for a sysop who reads the screen; on an unattended node it would only let the BBS's
// SIGKILL arrive before the log line is written.
void SysopPause(int seconds) {
    if (LocalTerminalActive()) WaitSeconds(seconds, true);
}

}  // namespace

void ReserveErrorLogDescriptor() { ReserveDescriptor(); }

void WithErrorLogDescriptorLent(const std::function<void()>& body) {
    ReserveLent lent;
    body();
}

void AppendToErrorLog(const std::string& line) {
    WithErrorLogDescriptorLent([&] { AppendToFile("MARLST.ERR", line); });
}

void LogFailure(int16_t errorNumber, const std::string& explanation) {
    AppendErrorLine(errorNumber, 0, explanation, /*survived=*/true);
}

void WriteErrorLine(int16_t errorNumber, int16_t location) {
    AppendErrorLine(errorNumber, location, FailureNotice(errorNumber));
    errorLineWritten = true;
}

void ErrorBanner() {
    LocalClearScreen();
    BigBanner("ERROR!", "", 8, 15, ColorAttribute(12, 0));
    LocalRefresh();
    SysopPause(5);
}

void ErrorTrap(int16_t errorNumber, int16_t location) {
    // The line goes first: a BBS that has seen its caller go sends SIGKILL a few seconds after SIGHUP,
    // and what the sysop's screen shows before then must not cost the log its line.
    if (!errorLineWritten) AppendErrorLine(errorNumber, location, FailureNotice(errorNumber));
    errorLineWritten = false;
    LocalSetColor(0x8C);
    LocalSetWindow(1, 23);
    LocalClearWindow();
    LocalNewLine();
    LocalWrite(ErrorText(errorNumber));
    LocalSetColor(0x0F);
    LocalWrite("  Aborting.......\r\n");
    LocalRefresh();
    SysopPause(2);
    LocalClearWindow();
    LocalRefresh();
    throw ProgramExit{kErrorExitCode};
}

void GuardTrap(bool withBanner, int16_t errorNumber, int16_t location) {
    if (withBanner) {
        WriteErrorLine(errorNumber, location);
        ErrorBanner();
    }
    ErrorTrap(errorNumber, location);
}
