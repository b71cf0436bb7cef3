// The one way a run-time failure ends the door: the error on the sysop's screen, one line appended to
// MARLST.ERR, and the end of the program without writing the drop file back.
#include "session/ErrorTrap.h"

#include "console/Clock.h"
#include "console/ConsoleHelpers.h"
#include "console/LocalScreen.h"
#include "dos/DosFiles.h"
#include "session/Endings.h"
#include "session/Notice.h"

namespace {

struct ErrorEntry {
    int number;
    const char* text;
};

const ErrorEntry kErrors[] = {
    {1, "NEXT without FOR"},        {2, "Syntax Error"},          {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},             {5, "Illegal Function Call"}, {6, "Overflow"},
    {7, "Out of Memory"},           {9, "Subscript out of range"}, {10, "Duplicate Definition"},
    {11, "Division by Zero"},       {13, "Type Mismatch"},        {14, "Out of String Space"},
    {24, "Device Timeout"},         {26, "FOR without NEXT"},     {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},     {50, "FIELD overflow"},       {52, "Bad File Number"},
    {53, "File not found"},         {54, "Bad File Mode"},        {55, "File already OPEN"},
    {57, "Device I/O Error"},       {58, "File Already Exists"},  {61, "Disk Full"},
    {62, "Input Past End"},         {63, "Bad record number"},    {64, "Bad file name"},
    {68, "Device unavailable"},     {70, "Permission denied"},    {75, "Path/File access error"},
    {76, "Path not found"},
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

void ErrorBanner() {
    LocalClearScreen();
    BigBanner("ERROR!", "", 8, 15, ColorAttribute(12, 0));
    LocalRefresh();
    WaitSeconds(5, true);
}

void ErrorTrap(int16_t errorNumber, int16_t location) {
    // Told before the log is written, whose own failure would name another file.
    std::string notice = FailureNotice(errorNumber);
    LocalSetColor(0x8C);
    LocalSetWindow(1, 23);
    LocalClearWindow();
    LocalNewLine();
    LocalWrite(ErrorText(errorNumber));
    LocalSetColor(0x0F);
    LocalWrite("  Aborting.......\r\n");
    LocalRefresh();
    WaitSeconds(2, true);
    LocalClearWindow();
    LocalRefresh();
    try {
        AppendToFile("MARLST.ERR", ErrorLogLine(errorNumber, location, ClockDate(), ClockTimeText()));
        Notice(notice + "; logged in MARLST.ERR");
    } catch (const DoorError& e) {
        // The log cannot be written: the line is lost and the program ends all the same.
        Notice(notice + "; MARLST.ERR could not be written (" + ErrorText(e.number) + ")");
    }
    throw ProgramExit{kErrorExitCode};
}
