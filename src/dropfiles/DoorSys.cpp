// DOOR.SYS: 52 lines, one value each, read into the drop-file record at start and written back whole at
// the end. The table gives each line's field and conversion; the few values that depend on more than
// their own line are worked out after it.
#include <array>
#include <cstdint>
#include <string>

#include "base/Text.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "dropfiles/TextLines.h"

namespace {

// The lines DOOR.SYS keeps its own way; the others are kept the shared way of their field.
enum class As : uint8_t {
    kShared,
    kLeftTrimmed,  // written without leading blanks
    kDate,         // MM/DD/YY read as MM-DD-YY, so the file gets the dashed form back
    // The seconds left go back as the minutes left of line 19 in seconds: a BBS that goes by either line
    // then gives the caller the same time.
    kSecondsLeft,
};

using Line = TextLine<As>;
using S = DropFileRecord;
constexpr size_t kLineCount = 52;

constexpr std::array<Line, kLineCount> kDoorSysLines = {{
    Text(&S::portName),  // 1: also decides the port and local login, below
    Text(&S::doorSysBaud),  // 2: also the connect speed, below
    Integer(&S::doorSysParity),
    Integer(&S::node),
    Text(&S::portSpeed),
    YesNo(&S::localDisplay),
    YesNo(&S::printerOn),
    YesNo(&S::pageBell),
    YesNo(&S::callerAlarm),
    Text(&S::fullName),  // 10
    Text(&S::city),
    Text(&S::homePhone),
    Text(&S::dataPhone),
    Text(&S::password),
    Long(&S::securityLevel),
    Integer(&S::timesOn),
    {As::kDate, Text(&S::lastCallDate)},
    {As::kSecondsLeft, Text(&S::secondsLeftText)},  // 18
    Integer(&S::minutesGiven, &S::minutesLeft),  // 19: the time left goes back
    Text(&S::graphicsMode),  // 20: "GR" is colour, below
    Integer(&S::pageLength),
    Text(&S::expertMode),
    Text(&S::conferenceList),
    {As::kLeftTrimmed, Text(&S::conference)},
    Text(&S::expirationDate),
    Integer(&S::userRecord),
    Text(&S::protocol),
    Long(&S::uploads),
    Long(&S::downloads),
    Long(&S::downloadedTodayK),  // 30
    Long(&S::dailyDownloadLimitK),
    Text(&S::birthDate),
    Text(&S::mainDirPath),
    Text(&S::genDirPath),
    Text(&S::doorSysSysopName),
    Text(&S::alias),
    Text(&S::eventTime),
    YesNo(&S::errorCorrected),
    Text(&S::doorSysLine39),
    Text(&S::doorSysLine40),  // 40
    Integer(&S::defaultColor),
    Integer(&S::timeCredits),
    Text(&S::lastFileScanDate),
    Text(&S::logonTime),  // 44: also the logon minute, below
    Text(&S::lastCallTime),
    Integer(&S::maxDailyFiles),
    Long(&S::filesDownloadedToday),
    Long(&S::uploadTotalK),
    Long(&S::downloadTotalK),
    Text(&S::comment),  // 50
    Integer(&S::doorsOpened),
    Integer(&S::messagesLeft),
}};

void ReadLine(const Line& line, const std::string& text, DropFileRecord& record) {
    if (line.own == As::kDate)
        record.*line.field.text = LeftText(text, 2) + "-" + MidText(text, 4, 2) + "-" + RightText(text, 2);
    else
        ReadField(line.field, text, record);
}

std::string WrittenLine(const Line& line, const DropFileRecord& record) {
    if (line.own == As::kLeftTrimmed) return TrimLeft(record.*line.field.text);
    if (line.own == As::kSecondsLeft) return std::to_string(int32_t(record.minutesLeft) * 60);
    return WrittenField(line.field, record);
}

// The port names of a remote caller, in port order, in any letter case (a DOS device name is the same
// name in small letters); anything else on line 1 is a local login.
int16_t PortNumber(const std::string& portName) {
    std::string name = Upper(portName);
    for (int16_t port = 1; port <= 4; ++port)
        if (name == "COM" + std::to_string(port) + ":") return port;
    return 0;
}

}  // namespace

void ReadDoorSys(const std::string& path, DropFileRecord& record) {
    record.kind = kDoorSys;
    DropFileText file = ReadTextDropFile(path, {.waitSeconds = 3});

    // A file of fewer than 52 lines fails before any field is taken from it.
    LineAt(file.lines, int(kLineCount));
    for (std::string& line : file.lines) line = Trim(line);
    ReadLines(kDoorSysLines, file.lines, record, ReadLine);

    record.connectSpeed = record.doorSysBaud;
    record.commPort = PortNumber(record.portName);
    if (record.commPort == 0) {
        record.localOnly = true;
        record.connectSpeed = "LOCAL";
    }
    record.colorOn = record.graphicsMode == "GR";
    record.logonMinute =
        IntegerOf(TextValue(LeftText(record.logonTime, 2)) * 60 + TextValue(RightText(record.logonTime, 2)));
}

void WriteDoorSys(const std::string& path, const DropFileRecord& record) {
    WriteLines(kDoorSysLines, path, record, WrittenLine);
}
