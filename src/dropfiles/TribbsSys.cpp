// TRIBBS.SYS: 18 lines, one value each, read into the drop-file record at start and written back whole at
// the end. A speed of "0" is the BBS's local login; the file holds no logon time, call count or last-call
// date, so those come from the clock and fixed values.
#include <array>
#include <cstdint>
#include <string>

#include "base/Clock.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "dropfiles/TextLines.h"

namespace {

// The lines TRIBBS.SYS keeps its own way; the others are kept the shared way of their field.
enum class As : uint8_t {
    kShared,
    kSpeed,  // "LOCAL" goes back as the "0" it was read from
};

using Line = TextLine<As>;
using S = DropFileRecord;
constexpr size_t kLineCount = 18;

constexpr std::array<Line, kLineCount> kTribbsLines = {{
    Integer(&S::userRecord),
    Text(&S::fullName),  // 2: its first word is the first name, below
    Text(&S::password),
    Long(&S::securityLevel),
    Trimmed(&S::expertMode),
    YesNo(&S::ansiOn),
    Integer(&S::minutesGiven, &S::minutesLeft),  // 7: the time left goes back
    Text(&S::homePhone),
    Text(&S::city),
    Text(&S::birthDate),  // 10
    Integer(&S::node),
    Integer(&S::commPort),
    {As::kSpeed, Text(&S::connectSpeed)},  // 13: "0" is a local login, below
    {As::kSpeed, Text(&S::portSpeed)},     // 14: "0" is the connect speed, below
    Text(&S::tribbsLine15),
    YesNo(&S::errorCorrected),
    Text(&S::boardName),
    Trimmed(&S::sysopName),  // 18: the BBS's sysop name wins over the configuration's
}};

std::string WrittenLine(const Line& line, const DropFileRecord& record) {
    if (line.own == As::kSpeed) return record.*line.field.text == "LOCAL" ? "0" : record.*line.field.text;
    return WrittenField(line.field, record);
}

}  // namespace

void ReadTribbsSys(const std::string& path, DropFileRecord& record) {
    record.kind = kTribbsSys;
    DropFileText file = ReadTextDropFile(path, {.lightRed = true, .waitSeconds = 3});
    ReadLines(kTribbsLines, file.lines, record);

    size_t blank = record.fullName.find(' ');
    if (blank != std::string::npos) record.firstName = record.fullName.substr(0, blank);
    // Line 13 before line 14, so that a local login's port speed is "LOCAL" as well.
    if (record.connectSpeed == "0") record.connectSpeed = "LOCAL";
    if (record.portSpeed == "0") record.portSpeed = record.connectSpeed;

    record.localDisplay = true;
    record.logonTime = ClockHoursMinutes();
    record.logonMinute = MinuteOfDay();
    record.timesOn = 1;
    record.lastCallDate = "01-01-80";
}

void WriteTribbsSys(const std::string& path, const DropFileRecord& record) {
    WriteLines(kTribbsLines, path, record, WrittenLine);
}
