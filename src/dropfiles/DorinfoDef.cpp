// DORINFOx.DEF: up to 13 lines kept exactly as the BBS wrote them, read into the session record at start
// and written back whole at the end. The file holds no node, logon time, call count or last-call date:
// the node comes from the file name and the rest from the clock and fixed values.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/Text.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "dropfiles/TextLines.h"
#include "session/DoorSession.h"

namespace {

// The lines DORINFOx.DEF keeps its own way; the others are kept the shared way of their field.
enum class As : uint8_t {
    kShared,
    kTrimmedOnWrite,
    kPort,          // written as "COM0" for a local session, so the BBS sees a local login again
    kSignedLong,    // written with a blank in place of the sign, as the BBS wrote it
    kMinutes,       // the minutes granted are read; the minutes left go back, with the blank as well
    kOptional,      // written only when it holds something
};

using Line = TextLine<As>;
using S = DoorSession;

constexpr std::array<Line, 13> kDorinfoLines = {{
    {As::kTrimmedOnWrite, Text(&S::boardName)},
    Text(&S::dorinfoSysopFirst),
    Text(&S::dorinfoSysopLast),
    {As::kPort, Text(&S::portName)},  // 4: also the port and local login, below
    Text(&S::baudLine),               // 5: its first word is the connect speed, below
    Text(&S::doorSysLine40),
    Text(&S::firstName),
    Text(&S::lastName),  // 8: with line 7, the full name
    Text(&S::city),
    Text(&S::graphicsMode),  // 10: "0" is no colour, below
    {As::kSignedLong, Long(&S::securityLevel)},
    {As::kMinutes, Integer(&S::minutesGiven, &S::minutesLeft)},
    {As::kOptional, Text(&S::dorinfoLine13)},
}};

std::string WrittenLine(const Line& line) {
    switch (line.own) {
        case As::kTrimmedOnWrite:
            return Trim(session.*line.field.text);
        case As::kPort:
            return session.localOnly == 1 ? "COM0" : session.*line.field.text;
        case As::kSignedLong:
            return SignedNumberText(session.*line.field.longValue);
        case As::kMinutes:
            return SignedNumberText(session.*line.field.writtenFrom);
        case As::kShared:
        case As::kOptional:
            break;
    }
    return WrittenField(line.field);
}

// "COM0" is a caller at the BBS's own keyboard; a name the door does not know still means port 1. Port
// names count in any letter case, as DOS device names do.
void TakePort() {
    session.commPort = 1;
    std::string name = Upper(session.portName);
    if (name == "COM0") {
        session.localOnly = 1;
        session.connectSpeed = "LOCAL";
        return;
    }
    for (int16_t port = 1; port <= 4; ++port)
        if (name == "COM" + std::to_string(port)) {
            session.localOnly = 0;
            session.commPort = port;
        }
}

}  // namespace

void ReadDorinfo() {
    session.dropFileKind = kDorinfoDef;
    DropFileText file = ReadTextDropFile({.lightRed = true});
    ReadLines(kDorinfoLines, file.lines);

    // The speed first, so that a "COM0" port overrides it with "LOCAL".
    size_t blank = session.baudLine.find(' ');
    if (blank != std::string::npos) session.connectSpeed = session.baudLine.substr(0, blank);
    TakePort();
    session.fullName = session.firstName + " " + session.lastName;
    session.colorOn = TrimLeft(session.graphicsMode) == "0" ? 0 : -1;

    // The x of DORINFOx.DEF; DORINFO.DEF and a letter there are node 1.
    session.node = ToInteger(MidText(RightText(session.dropFilePath, 12), 8, 1));
    if (session.node < 1) session.node = 1;
    session.localDisplay = -1;
    session.portSpeed = session.connectSpeed;
    session.logonTime = ClockHoursMinutes();
    session.logonMinute = MinuteOfDay();
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}

void WriteDorinfo() {
    std::vector<std::string> lines;
    for (const Line& line : kDorinfoLines)
        if (line.own != As::kOptional || !(session.*line.field.text).empty()) lines.push_back(WrittenLine(line));
    WriteDropFile(session.dropFilePath, lines);
}
