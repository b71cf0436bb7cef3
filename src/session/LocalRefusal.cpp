// A session its drop file calls local, started with the caller's line on the door's own standard input
// and output: on Linux that is where a BBS puts its remote callers, so the drop file proves nothing and
// the sysop's console (and F5's shell) must not go there. The door ends before anything is sent,
// says why on standard error and in MARLST.ERR, and leaves the drop file as it was.
#include <cctype>
#include <string>

#include "base/Clock.h"
#include "base/Text.h"
#include "dos/DosFiles.h"
#include "dropfiles/DropFileTable.h"
#include "dropfiles/TextFields.h"
#include "errors/Endings.h"
#include "errors/ErrorTrap.h"
#include "errors/Notice.h"
#include "session/DoorSession.h"
#include "errors/Endings.h"
#include "errors/ErrorTrap.h"
#include "errors/Notice.h"
#include "serial/SerialPort.h"
#include "session/LocalRefusal.h"

namespace {

// The line of each format that made the session local, worked out from what its reader took from it:
// where a format has two or three lines that can say so, the one its reader let decide. Line 0: a
// binary file, whose speed field is shown as read.
struct JudgedLine {
    DropFileKind kind;
    int (*line)();
};

const JudgedLine kJudgedLines[] = {
    {kDoorSys, [] { return session.dropFile.commPort == 0 ? 1 : 2; }},  // the port, else a speed of LOCAL
    // Its speed replaces the DOOR.SYS's, port and all.
    {kUserinfoDat, [] { return 2; }},
    {kDorinfoDef, [] { return Upper(session.dropFile.portName) == "COM0" ? 4 : 5; }},  // else the baud line's LOCAL
    // The port, else the local-login line, else the speed code.
    {kCallinfoBbs, [] { return session.dropFile.commPort == 0 ? 29 : Upper(Trim(session.dropFile.callInfoLine28)) == "LOCAL" ? 28 : 2; }},
    {kChainTxt, [] { return 20; }},
    {kSfdoorsDat, [] { return 5; }},
    {kGtuserBbs, [] { return 1; }},
    {kTribbsSys, [] { return 13; }},
    {kPcboardSys, [] { return 0; }},
    {kUsersSys, [] { return 0; }},
    {kDoor32Sys, [] { return session.dropFile.door32CommType == 0 ? 1 : 3; }},  // comm type 0, else a speed of LOCAL
};

std::string FormatName(DropFileKind kind) {
    const DropFileFormat* format = DropFileFormatOfKind(kind);
    return format ? format->name : "drop file";
}

// What the file says, as: line 1 "COM0:".
std::string PortLineText() {
    int number = 0;
    for (const JudgedLine& judged : kJudgedLines)
        if (judged.kind == session.dropFile.kind) number = judged.line();
    if (number == 0) return "connect speed \"" + session.dropFile.connectSpeed + "\"";
    std::string text;
    try {
        DropFileText file = ReadDropFile(session.dropFilePath);
        if (size_t(number) <= file.lines.size()) text = Trim(file.lines[size_t(number) - 1]);
    } catch (const DoorError&) {
        // Read a moment ago; if it went since, the line's number alone still tells the sysop where to look.
    }
    return "line " + std::to_string(number) + " \"" + text + "\"";
}

std::string Said() {
    return FormatName(session.dropFile.kind) + " " + session.dropFilePath + " says the caller is local (" +
           PortLineText() + "), but the caller's line is the door's standard input/output";
}

std::string Remedy() {
    return "start the door with LOCAL for a local session, or use a drop-file format whose port line the BBS"
           " writes right (the sysop's guide lists them)";
}

}  // namespace

bool SysopTerminalKnown(bool localWord) {
    return localWord || SerialPort::IsDevice(session.dropFile.commPort) || SerialPort::InheritedApartFromStdio();
}

bool RefusedAsLocal() { return session.dropFile.localOnly && !SysopTerminalKnown(false); }

std::string LocalRefusalText() { return Said() + ": not run; " + Remedy(); }

void RefuseLocalOnCallerLine() {
    std::string said = Said();
    std::string remedy = Remedy();
    Notice(said + ": not run; " + remedy);
    try {
        AppendToErrorLog(
                     "Marlstone: NOT RUN: " + said + "; " + remedy + " ON " + ClockDate() + " AT " + ClockTimeText() + "\r\n");
    } catch (const DoorError&) {
        // Standard error still says it, where it can.
    }
    throw ProgramExit{1};
}
