// Session start-up: the command line, the framework's configuration lines, the drop file's reader (or a
// local session), the caller's line and the first cleared screen.
#include <cstdlib>
#include <unistd.h>

#include "base/Clock.h"
#include "console/Banner.h"
#include "console/ConsoleSocket.h"
#include "console/SysopWait.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminal.h"
#include "dos/DosFiles.h"
#include "dropfiles/DropFileTable.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "errors/Endings.h"
#include "errors/ErrorTrap.h"
#include "errors/Notice.h"
#include "errors/SystemLog.h"
#include "serial/CallerCharset.h"
#include "serial/SerialPort.h"
#include "session/CallFacts.h"
#include "session/CommandLine.h"
#include "session/ConfigFile.h"
#include "session/DoorSession.h"
#include "session/EndSession.h"
#include "session/LocalRefusal.h"
#include "session/SessionFacts.h"
#include "session/StartSession.h"
#include "terminal/ShowText.h"
#include "terminal/WatchTime.h"

namespace {

void TakeSysopTerminal() {
    if (isatty(0) && isatty(1)) LocalTerminalStart();
}

void LocalLines(const std::string& text) {
    LocalWrite(text);
    LocalRefresh();
}

void LocalSessionValues() {
    ClockTime now = TheClock().Now();
    char date[8];
    snprintf(date, sizeof date, "%02d%02d%02d", now.month, now.day, now.year % 100);
    session.dropFile.fullName = session.dropFile.firstName = "SysOp";
    session.bbsName = "Local";
    session.dropFile.connectSpeed = session.dropFile.portSpeed = "LOCAL";
    session.dropFile.commPort = session.dropFile.node = session.dropFile.timesOn = 1;
    session.dropFile.minutesGiven = 999;
    session.dropFile.localOnly = true;
    session.dropFile.localDisplay = session.dropFile.ansiOn = session.dropFile.colorOn = true;
    session.dropFile.logonTime = ClockHoursMinutes();
    session.dropFile.logonMinute = int16_t(now.hour * 60 + now.minute);
    session.dropFile.lastCallDate = date;
}

[[noreturn]] void NoConfigurationFile() {
    Notice("no configuration file named on the command line: start the door as trovander CONFIGFILE [/N | /%IRQ%] [LOCAL] [CP437 | UTF8]");
    LocalClearScreen();
    LocalBell();
    BigBanner("ERROR!", "", 8, 20, ColorAttribute(12, 0));
    LocalPutAt(20, 20, "No Configuration file has been specified!", 7);
    LocalRefresh();
    WaitSeconds(5, true);
    throw ProgramExit{0};
}

[[noreturn]] void UnknownDropFile(const std::string& configPath) {
    Notice(UnknownDropFileText(configPath));
    LocalBell();
    LocalLines(
        "\r\nConfiguration error!  You must specify the path to one of the following:\r\n"
        "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
        "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS or TRIBBS.SYS\r\n");
    WaitSeconds(2);
    throw ProgramExit{0};
}

// The framework's four lines and the reader of the drop file they name.
void ReadConfiguredDropFile(const std::string& configPath) {
    FileInHand config("the configuration file", configPath);
    const DropFileFormat* format = ReadFrameworkConfigLines(configPath);
    if (!format) UnknownDropFile(configPath);
    FileInHand dropFile("the drop file", session.dropFilePath);
    TrapGuard([&] { ReadSessionDropFile(*format); });
}

// DOOR32.SYS names the caller's line by a descriptor the BBS left open. A package may write a number that
// means nothing to its child; then the line is port 1's as with any other drop file, and the sysop is
// told why on standard error.
void TakeInheritedLine() {
    std::string why;
    if (TakeDoor32Line(why)) return;
    std::string text = "DOOR32.SYS comm type " + std::to_string(session.dropFile.door32CommType) + ", handle " +
                       std::to_string(session.dropFile.door32Handle) + ": the handle " + why +
                       "; the caller's line is MARLSTONE_COM1's, else standard input and output";
    SystemLogFailure(text);
    text = "trovander: " + text + "\n";
    (void)!write(STDERR_FILENO, text.data(), text.size());
}

// Why the sysop's console is not offered: at once where the BBS logs it (and in the system log); with
// the sysop's screen on the door's own terminal it would be drawn over, so it waits for the end of the
// session as a notice; never onto the caller's line.
void ConsoleNotOffered(const std::string& text) {
    if (LocalTerminalActive()) return Notice(text);
    SystemLogFailure(text);
    if (StandardErrorIsCallerLine()) return;
    std::string line = "trovander: " + text + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

std::string UnknownDropFileText(const std::string& configPath) {
    return "the drop file " + session.dropFilePath + " on line 1 of " + configPath +
           " is of no known format: its name must end in USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS,"
           " USERINFO.DAT, DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS or DOOR32.SYS";
}

const DropFileFormat* ReadFrameworkConfigLines(const std::string& configPath) {
    OpenConfig(configPath);
    session.dropFilePath = ExpandDropFilePath(ReadConfigLine());
    session.bbsName = Trim(ReadConfigLine());
    session.sysopFirstName = Trim(ReadConfigLine());
    session.sysopLastName = Trim(ReadConfigLine());
    session.dropFile.sysopName = session.sysopFirstName + " " + session.sysopLastName;

    const DropFileFormat* format = FindDropFileFormat(session.dropFilePath);
    if (!format) return nullptr;
    if (format->portLinesInConfig) {
        // The format names no port or node: two more configuration lines give them, at least 1 each.
        if (ConfigHasLine()) {
            session.dropFile.portName = ReadConfigLine();
            session.dropFile.commPort = ToInteger(session.dropFile.portName);
            if (ConfigHasLine()) session.dropFile.node = ToInteger(ReadConfigLine());
        }
        if (session.dropFile.commPort < 1) session.dropFile.commPort = 1;
        if (session.dropFile.node < 1) session.dropFile.node = 1;
    }
    return format;
}

void ReadSessionDropFile(const DropFileFormat& format) {
    if (format.doorSysBeside) ReadDoorSysBeside(session.dropFilePath, session.dropFile);
    format.read(session.dropFilePath, session.dropFile);
}

void SettleCallerRecord() {
    if (session.dropFile.firstName.empty() && session.dropFile.fullName.find(' ') != std::string::npos)
        session.dropFile.firstName = session.dropFile.fullName.substr(0, session.dropFile.fullName.find(' '));
    session.dropFile.localOnly = session.dropFile.connectSpeed == "LOCAL";
}

bool TakeDoor32Line(std::string& why) {
    if (session.dropFile.kind != kDoor32Sys || session.dropFile.localOnly) return true;
    return SerialPort::UseInheritedLine(session.dropFile.door32CommType, session.dropFile.door32Handle, why);
}

void OpenCallerLine() {
    SerialPort::Open(session.dropFile.commPort, SerialPort::kDoorLine);
    SerialPort::ArmCarrierEvent(true);
    SerialPort::SetOutputWaitCheck(WatchTimeWhileOutputWaits);
}

void StartSession() {
    // Before the line and the console socket take theirs.
    ReserveErrorLogDescriptor();
    AttachSessionTerminal();
    CoreGuard([] {
        session.time.timeAdjust = 0;
        session.time.startMinute = MinuteOfDay();
        session.time.lastActivity = TimeOfDaySeconds();

        CheckCommandLine();
        const CommandLineParts& parts = ParsedCommandLine();
        SetCallerCharset(parts.charset);
        if (parts.local) TakeSysopTerminal();
        if (parts.local) {
            LocalSessionValues();
        } else {
            if (parts.configPath.empty()) NoConfigurationFile();
            ReadConfiguredDropFile(parts.configPath);
        }

        SettleCallerRecord();
        TakeInheritedLine();

        if (SysopTerminalKnown(parts.local))
            TakeSysopTerminal();
        else if (session.dropFile.localOnly)
            RefuseLocalOnCallerLine();
        NoteCallBegun();
        if (!session.dropFile.localOnly) OpenCallerLine();
        if (!session.dropFile.localOnly) OfferConsole(session.dropFile.node, ConsoleNotOffered);
        InstallSessionFacts();
        ClearScreen(Colour::kBlack);
    });
}
