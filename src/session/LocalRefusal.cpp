// A session its drop file calls local, started with the caller's line on the door's own standard input
// and output: on Linux that is where a BBS puts its remote callers, so the drop file proves nothing and
// the sysop's console (and F5's shell) must not go there. The door ends before anything is sent,
// says why on standard error and in MARLST.ERR, and leaves the drop file as it was.
#include <cctype>
#include <string>

#include "console/Clock.h"
#include "dos/DosFiles.h"
#include "dos/DosText.h"
#include "dropfiles/DropFileTable.h"
#include "dropfiles/TextFields.h"
#include "session/DoorSession.h"
#include "session/Endings.h"
#include "session/Notice.h"
#include "session/Session.h"

namespace {

// The line of each format that made the session local: the port where the format has one, else the
// connect speed. Line 0: a binary file, whose speed field is shown as read.
struct PortLine {
    int kind;
    int line;
};

const PortLine kPortLines[] = {
    {kDoorSys, 1},  {kUserinfoDat, 1}, {kDorinfoDef, 4}, {kCallinfoBbs, 29}, {kChainTxt, 20},
    {kSfdoorsDat, 5}, {kGtuserBbs, 1},  {kTribbsSys, 13}, {kPcboardSys, 0},  {kUsersSys, 0},
    {kDoor32Sys, 1},  // the comm type: 0 is local
};

std::string FormatName(int kind) {
    const DropFileFormat* format = DropFileFormatOfKind(kind);
    return format ? format->name : "drop file";
}

// What the file says, as: line 1 "COM0:".
std::string PortLineText() {
    int number = 0;
    for (const PortLine& p : kPortLines)
        if (p.kind == session.dropFileKind) number = p.line;
    if (number == 0) return "connect speed \"" + session.connectSpeed + "\"";
    std::string path = session.dropFileKind == kUserinfoDat ? DoorSysBeside(session.dropFilePath) : session.dropFilePath;
    // CALLINFO.BBS says a local login on line 28 as well as by its port on line 29.
    if (session.dropFileKind == kCallinfoBbs) {
        if (Upper(Trim(session.callInfoLine28)) == "LOCAL") number = 28;
    }
    std::string text;
    try {
        DropFileText file = ReadDropFile(path);
        if (size_t(number) <= file.lines.size()) text = Trim(file.lines[size_t(number) - 1]);
    } catch (const DoorError&) {
        // Read a moment ago; if it went since, the line's number alone still tells the sysop where to look.
    }
    std::string where = session.dropFileKind == kUserinfoDat ? " of the DOOR.SYS beside it" : "";
    return "line " + std::to_string(number) + where + " \"" + text + "\"";
}

}  // namespace

void RefuseLocalOnCallerLine() {
    std::string said = FormatName(session.dropFileKind) + " " + session.dropFilePath + " says the caller is local (" +
                       PortLineText() + "), but the caller's line is the door's standard input/output";
    std::string remedy =
        "start the door with LOCAL for a local session, or use a drop-file format whose port line the BBS"
        " writes right (the sysop's guide lists them)";
    Notice(said + ": not run; " + remedy);
    try {
        AppendToFile("MARLST.ERR",
                     "Marlstone: NOT RUN: " + said + "; " + remedy + " ON " + ClockDate() + " AT " + ClockTimeText() + "\r\n");
    } catch (const DoorError&) {
        // Standard error still says it, where it can.
    }
    throw ProgramExit{1};
}
