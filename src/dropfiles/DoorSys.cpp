// DOOR.SYS: 52 lines, one value each, read into the session record at start and written back whole at
// the end. The table gives each line's field and conversion; the few values that depend on more than
// their own line are worked out after it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/ConsoleHelpers.h"
#include "console/LocalScreen.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "session/DoorSession.h"
#include "session/Endings.h"

namespace {

enum class As : uint8_t {
    kText,
    kLeftTrimmed,  // written without leading blanks
    kDate,         // MM/DD/YY read as MM-DD-YY, so the file gets the dashed form back
    kInteger,
    kLong,
    kYesNo,     // -1 for "Y"; "Y" again only for -1
    kYesNoOne,  // 1 for "Y"; "Y" again only for exactly 1
};

struct DoorSysLine {
    As as;
    std::string DoorSession::*text = nullptr;
    int16_t DoorSession::*integer = nullptr;
    int32_t DoorSession::*longValue = nullptr;
    int16_t DoorSession::*writtenFrom = nullptr;  // a number written back from another field
};

constexpr DoorSysLine Text(std::string DoorSession::*field, As as = As::kText) { return {as, field}; }
constexpr DoorSysLine Integer(int16_t DoorSession::*field, As as = As::kInteger) { return {as, nullptr, field}; }
constexpr DoorSysLine Long(int32_t DoorSession::*field) { return {As::kLong, nullptr, nullptr, field}; }

using S = DoorSession;
constexpr size_t kLineCount = 52;

constexpr std::array<DoorSysLine, kLineCount> kDoorSysLines = {{
    Text(&S::portName),  // 1: also decides the port and local login, below
    Text(&S::doorSysBaud),  // 2: also the connect speed, below
    Integer(&S::doorSysParity),
    Integer(&S::node),
    Text(&S::portSpeed),
    Integer(&S::localDisplay, As::kYesNo),
    Integer(&S::printerOn, As::kYesNo),
    Integer(&S::pageBell, As::kYesNo),
    Integer(&S::callerAlarm, As::kYesNo),
    Text(&S::fullName),  // 10
    Text(&S::city),
    Text(&S::homePhone),
    Text(&S::dataPhone),
    Text(&S::password),
    Long(&S::securityLevel),
    Integer(&S::timesOn),
    Text(&S::lastCallDate, As::kDate),
    Text(&S::secondsLeftText),
    {As::kInteger, nullptr, &S::minutesGiven, nullptr, &S::minutesLeft},  // 19: the time left goes back
    Text(&S::graphicsMode),  // 20: "GR" is colour, below
    Integer(&S::pageLength),
    Text(&S::expertMode),
    Text(&S::conferenceList),
    Text(&S::conference, As::kLeftTrimmed),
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
    Integer(&S::errorCorrected, As::kYesNoOne),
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

void ReadLine(const DoorSysLine& line, const std::string& text) {
    switch (line.as) {
        case As::kText:
        case As::kLeftTrimmed:
            session.*line.text = text;
            break;
        case As::kDate:
            session.*line.text = LeftText(text, 2) + "-" + MidText(text, 4, 2) + "-" + RightText(text, 2);
            break;
        case As::kInteger:
            session.*line.integer = ToInteger(text);
            break;
        case As::kLong:
            session.*line.longValue = ToLong(text);
            break;
        case As::kYesNo:
            session.*line.integer = YesNoFlag(text);
            break;
        case As::kYesNoOne:
            session.*line.integer = text == "Y" ? 1 : 0;
            break;
    }
}

std::string WrittenLine(const DoorSysLine& line) {
    switch (line.as) {
        case As::kText:
        case As::kDate:
            return session.*line.text;
        case As::kLeftTrimmed:
            return TrimLeft(session.*line.text);
        case As::kInteger:
            return NumberText(session.*(line.writtenFrom ? line.writtenFrom : line.integer));
        case As::kLong:
            return NumberText(session.*line.longValue);
        case As::kYesNo:
            return YesNoText(session.*line.integer);
        case As::kYesNoOne:
            return session.*line.integer == 1 ? "Y" : "N";
    }
    return {};
}

// The port names of a remote caller, in port order; anything else on line 1 is a local login.
int16_t PortNumber(const std::string& portName) {
    for (int16_t port = 1; port <= 4; ++port)
        if (portName == "COM" + std::to_string(port) + ":") return port;
    return 0;
}

[[noreturn]] void StopOnShortFile() {
    LocalBell();
    LocalWrite("Error reading " + session.dropFilePath + "\r\n");
    LocalRefresh();
    WaitSeconds(3);
    throw ProgramExit{0};
}

}  // namespace

void ReadDoorSys() {
    session.dropFileKind = kDoorSys;
    DropFileText file = ReadDropFile(session.dropFilePath);
    if (file.bytes.size() < 12) StopOnShortFile();

    // A file of fewer than 52 lines fails before any field is taken from it.
    std::array<std::string, kLineCount> lines;
    for (size_t i = 0; i < kLineCount; ++i) lines[i] = Trim(LineAt(file.lines, int(i) + 1));
    for (size_t i = 0; i < kLineCount; ++i) ReadLine(kDoorSysLines[i], lines[i]);

    session.connectSpeed = session.doorSysBaud;
    session.commPort = PortNumber(session.portName);
    if (session.commPort == 0) {
        session.localOnly = 1;
        session.connectSpeed = "LOCAL";
    }
    session.colorOn = session.graphicsMode == "GR" ? -1 : 0;
    session.logonMinute =
        IntegerOf(TextValue(LeftText(session.logonTime, 2)) * 60 + TextValue(RightText(session.logonTime, 2)));
}

void WriteDoorSys() {
    std::vector<std::string> lines;
    lines.reserve(kLineCount);
    for (const DoorSysLine& line : kDoorSysLines) lines.push_back(WrittenLine(line));
    WriteDropFile(session.dropFilePath, lines);
}
