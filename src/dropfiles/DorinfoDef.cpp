// DORINFOx.DEF: up to 13 lines kept exactly as the BBS wrote them, read into the drop-file record at start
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
using S = DropFileRecord;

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

std::string WrittenLine(const Line& line, const DropFileRecord& record) {
    switch (line.own) {
        case As::kTrimmedOnWrite:
            return Trim(record.*line.field.text);
        case As::kPort:
            return record.localOnly ? "COM0" : record.*line.field.text;
        case As::kSignedLong:
            return SignedNumberText(record.*line.field.longValue);
        case As::kMinutes:
            return SignedNumberText(record.*line.field.writtenFrom);
        case As::kShared:
        case As::kOptional:
            break;
    }
    return WrittenField(line.field, record);
}

// "COM0" is a caller at the BBS's own keyboard; a name the door does not know still means port 1. Port
// names count in any letter case, as DOS device names do.
void TakePort(DropFileRecord& record) {
    record.commPort = 1;
    std::string name = Upper(record.portName);
    if (name == "COM0") {
        record.localOnly = true;
        record.connectSpeed = "LOCAL";
        return;
    }
    for (int16_t port = 1; port <= 4; ++port)
        if (name == "COM" + std::to_string(port)) {
            record.localOnly = false;
            record.commPort = port;
        }
}

}  // namespace

void ReadDorinfo(const std::string& path, DropFileRecord& record) {
    record.kind = kDorinfoDef;
    DropFileText file = ReadTextDropFile(path, {.lightRed = true});
    ReadLines(kDorinfoLines, file.lines, record);

    // The speed first, so that a "COM0" port overrides it with "LOCAL".
    size_t blank = record.baudLine.find(' ');
    if (blank != std::string::npos) record.connectSpeed = record.baudLine.substr(0, blank);
    TakePort(record);
    record.fullName = record.firstName + " " + record.lastName;
    record.colorOn = TrimLeft(record.graphicsMode) != "0";

    // The x of DORINFOx.DEF; DORINFO.DEF and a letter there are node 1.
    record.node = ToInteger(MidText(RightText(path, 12), 8, 1));
    if (record.node < 1) record.node = 1;
    record.localDisplay = true;
    record.portSpeed = record.connectSpeed;
    record.logonTime = ClockHoursMinutes();
    record.logonMinute = MinuteOfDay();
    record.timesOn = 1;
    record.lastCallDate = "01-01-80";
}

void WriteDorinfo(const std::string& path, const DropFileRecord& record) {
    std::vector<std::string> lines;
    for (const Line& line : kDorinfoLines)
        if (line.own != As::kOptional || !(record.*line.field.text).empty()) lines.push_back(WrittenLine(line, record));
    WriteDropFile(path, lines);
}
