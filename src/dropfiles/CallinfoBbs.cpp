// CALLINFO.BBS: up to 36 lines, one value each, used as the BBS wrote them (no blanks removed), read into
// the drop-file record at start and written back whole, all 36 lines, at the end. The table gives each
// line's field and conversion; the values that depend on more than their own line are worked out after it.
#include <array>
#include <cstdint>
#include <string>

#include "base/Text.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "dropfiles/TextLines.h"

namespace {

// The lines CALLINFO.BBS keeps its own way; the others are kept the shared way of their field.
enum class As : uint8_t {
    kShared,
    kSpeedCode,  // a one-digit code for the common speeds, any other text as it is
    // The last lines are missing or empty in the files of older BBS programs: they leave the field be.
    kIfGiven,
};

using Line = TextLine<As>;
using S = DropFileRecord;
constexpr size_t kLineCount = 36;

constexpr std::array<Line, kLineCount> kCallinfoLines = {{
    Text(&S::fullName),
    {As::kSpeedCode, Text(&S::connectSpeed)},
    Text(&S::city),
    Long(&S::securityLevel),
    Integer(&S::minutesGiven, &S::minutesLeft),  // 5: the time left goes back
    Text(&S::graphicsMode),  // 6: "COLOR" is colour, below
    Text(&S::password),
    Integer(&S::userRecord),
    Integer(&S::minutesUsed),
    Text(&S::callInfoLine10),  // 10
    Text(&S::logonTimeText),  // 11: also the logon time and minute, below
    Text(&S::conferenceList),
    Long(&S::filesDownloadedToday),
    Long(&S::dailyDownloadLimitK),
    Long(&S::downloadedTodayK),
    Long(&S::callInfoLine16),
    Text(&S::homePhone),
    Text(&S::callInfoLine18),  // 18: also the last call's date, below
    Text(&S::expertMode),
    Text(&S::protocol),  // 20
    Text(&S::lastFileScanDate),
    Integer(&S::timesOn),
    Integer(&S::pageLength),
    Text(&S::callInfoLine24),
    Long(&S::uploads),
    Long(&S::downloads),
    Text(&S::callInfoLine27),
    Text(&S::callInfoLine28),  // 28: "LOCAL" is a local login, below
    Text(&S::portName),  // 29: also decides the port and local login, below
    Text(&S::birthDate),  // 30
    {As::kIfGiven, Text(&S::portSpeed)},
    {As::kIfGiven, Text(&S::callInfoLine32)},
    {As::kIfGiven, Text(&S::callInfoLine33)},  // 33: "MNP" is an error-correcting connection, below
    {As::kIfGiven, Text(&S::callInfoLine34)},
    {As::kIfGiven, Integer(&S::node)},  // 35: at least 1, below
    {As::kIfGiven, Text(&S::callInfoLine36)},
}};

// Line 2's codes and the connect speeds they stand for.
constexpr std::array<std::array<const char*, 2>, 6> kSpeedCodes = {{
    {"0", "2400"},
    {"1", "300"},
    {"2", "1200"},
    {"3", "9600"},
    {"4", "19200"},
    {"5", "LOCAL"},
}};

std::string SpeedOfCode(const std::string& line) {
    for (const auto& [code, speed] : kSpeedCodes)
        if (line == code) return speed;
    return line;
}

std::string CodeOfSpeed(const std::string& speed) {
    for (const auto& [code, known] : kSpeedCodes)
        if (speed == known) return code;
    return speed;
}

void ReadLine(const Line& line, const std::string& text, DropFileRecord& record) {
    if (line.own == As::kIfGiven && text.empty()) return;
    if (line.own == As::kSpeedCode)
        record.*line.field.text = SpeedOfCode(text);
    else
        ReadField(line.field, text, record);
}

std::string WrittenLine(const Line& line, const DropFileRecord& record) {
    if (line.own == As::kSpeedCode) return CodeOfSpeed(record.*line.field.text);
    return WrittenField(line.field, record);
}

// "COM1" to "COM4", with or without the colon, in any letter case (DOS device names are); anything else
// on line 29 is a local login.
int16_t PortNumber(const std::string& portName) {
    std::string given = Upper(portName);
    for (int16_t port = 1; port <= 4; ++port) {
        std::string name = "COM" + std::to_string(port);
        if (given == name || given == name + ":") return port;
    }
    return 0;
}

}  // namespace

void ReadCallinfoBbs(const std::string& path, DropFileRecord& record) {
    record.kind = kCallinfoBbs;
    DropFileText file = ReadTextDropFile(path, {.lightRed = true, .waitSeconds = 3, .keyEnds = true});

    record.node = 1;  // the file's node is line 35, which older BBS programs do not write
    ReadLines(kCallinfoLines, file.lines, record, ReadLine);

    if (record.connectSpeed == "LOCAL") record.localOnly = true;
    record.colorOn = Trim(record.graphicsMode) == "COLOR";
    record.logonTime = Trim(LeftText(record.logonTimeText, 5));
    record.logonMinute =
        IntegerOf(NumberValue(LeftText(record.logonTime, 2)) * 60 + NumberValue(RightText(record.logonTime, 2)));
    record.lastCallDate = LeftText(record.callInfoLine18, 8);
    for (char& c : record.lastCallDate)
        if (c == '/') c = '-';
    if (Upper(Trim(record.callInfoLine28)) == "LOCAL") {
        record.connectSpeed = "LOCAL";
        record.localOnly = true;
    }
    record.commPort = PortNumber(record.portName);
    if (record.commPort == 0) {
        record.connectSpeed = "LOCAL";
        record.localOnly = true;
    }
    if (record.callInfoLine33.find("MNP") != std::string::npos) record.errorCorrected = true;
    if (record.node < 1) record.node = 1;
    record.localDisplay = true;
}

void WriteCallinfoBbs(const std::string& path, const DropFileRecord& record) {
    WriteLines(kCallinfoLines, path, record, WrittenLine);
}
