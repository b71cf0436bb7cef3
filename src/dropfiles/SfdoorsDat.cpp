// SFDOORS.DAT: 32 lines, one value each, read blank-trimmed into the drop-file record at start and written
// back whole, all 32 lines, at the end. The file has no date of the last call, no count of calls and no
// logon minute: those come from the clock. The table gives each line's field and conversion.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/Clock.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "dropfiles/TextLines.h"

namespace {

// The lines SFDOORS.DAT keeps its own way; the others are kept the shared way of their field.
enum class As : uint8_t {
    kShared,
    kSpeed,      // 0 is a local login, written back as "0"
    kTrueFalse,  // a flag: on for "TRUE" in any case, otherwise left be; written "TRUE" or "FALSE"
};

using Line = TextLine<As>;
using S = DropFileRecord;
constexpr size_t kLineCount = 32;

constexpr std::array<Line, kLineCount> kSfdoorsLines = {{
    Integer(&S::userRecord),
    Text(&S::fullName),
    Text(&S::password),
    Text(&S::firstName),
    {As::kSpeed, Text(&S::connectSpeed)},
    Integer(&S::commPort),
    Integer(&S::minutesGiven, &S::minutesLeft),  // 7: the time left goes back
    Long(&S::sfDoorsLine8),
    Text(&S::sfDoorsLine9),
    Text(&S::sfDoorsLine10),  // 10: the caller's ANSI switch, below
    Long(&S::securityLevel),
    Long(&S::uploads),
    Long(&S::downloads),
    Integer(&S::timeAllowed),
    Long(&S::logonSeconds),  // 15: also the logon time, below
    Long(&S::sfDoorsLine16),
    Text(&S::sfDoorsLine17),
    Text(&S::sfDoorsLine18),
    Text(&S::sfDoorsLine19),
    Text(&S::sfDoorsLine20),  // 20
    {As::kTrueFalse, YesNo(&S::errorCorrected)},
    Text(&S::sfDoorsLine22),
    Text(&S::sfDoorsLine23),
    Integer(&S::node),
    Long(&S::sfDoorsLine25),
    Long(&S::filesDownloadedToday),
    Long(&S::sfDoorsLine27),
    Long(&S::downloadedTodayK),
    Long(&S::uploadTotalK),
    Long(&S::downloadTotalK),  // 30
    Text(&S::homePhone),
    Text(&S::city),
}};

bool IsTrue(const std::string& text) {
    return Upper(text) == "TRUE";
}

void ReadLine(const Line& line, const std::string& text, DropFileRecord& record) {
    switch (line.own) {
        case As::kSpeed:
            record.*line.field.text = NumberValue(text) == 0 ? "LOCAL" : text;
            break;
        case As::kTrueFalse:
            if (IsTrue(text)) record.*line.field.flag = true;
            break;
        case As::kShared:
            ReadField(line.field, text, record);
            break;
    }
}

std::string WrittenLine(const Line& line, const DropFileRecord& record) {
    switch (line.own) {
        case As::kSpeed:
            return record.*line.field.text == "LOCAL" ? "0" : record.*line.field.text;
        case As::kTrueFalse:
            return record.*line.field.flag ? "TRUE" : "FALSE";
        case As::kShared:
            break;
    }
    return WrittenField(line.field, record);
}

std::string TwoDigits(int value) {
    char text[16];
    snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

void ReadSfdoorsDat(const std::string& path, DropFileRecord& record) {
    record.kind = kSfdoorsDat;
    record.localDisplay = true;
    ClockTime now = TheClock().Now();
    record.lastCallDate = TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + TwoDigits(now.year % 100);
    record.logonTime = TwoDigits(now.hour) + ":" + TwoDigits(now.minute);
    record.logonMinute = int16_t(now.hour * 60 + now.minute);
    record.timesOn = 1;

    DropFileText file = ReadDropFile(path);
    for (std::string& line : file.lines) line = Trim(line);
    ReadLines(kSfdoorsLines, file.lines, record, ReadLine);

    if (IsTrue(record.sfDoorsLine10)) record.ansiOn = record.colorOn = true;
    // Seconds after midnight as hours without leading zero and two-digit minutes ("8:30").
    record.logonTime = std::to_string(record.logonSeconds / 3600) + ":" + TwoDigits(record.logonSeconds % 3600 / 60);
}

void WriteSfdoorsDat(const std::string& path, const DropFileRecord& record) {
    WriteLines(kSfdoorsLines, path, record, WrittenLine);
}
