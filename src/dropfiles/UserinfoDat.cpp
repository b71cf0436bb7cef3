// USERINFO.DAT: read after the DOOR.SYS beside it, whose values for the caller's name, speed, logon and
// time it replaces. The file is never written: what it gave goes back to the BBS through that DOOR.SYS.
#include <cstdint>
#include <string>

#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "dropfiles/TextLines.h"

namespace {

// The lines USERINFO.DAT keeps its own way; the others are kept the shared way of their field.
enum class As : uint8_t {
    kShared,
    kLogon,  // HH:MM and whatever follows; the minute of the day from it
};

using UserInfoLine = NumberedLine<As>;
using S = DropFileRecord;

// Lines 3, 7, 9 to 14 and 16 to 18 hold nothing the door uses.
constexpr UserInfoLine kUserInfoLines[] = {
    {1, Text(&S::fullName)},
    {2, Text(&S::connectSpeed)},
    {4, Text(&S::doorSysLine39)},
    {5, YesNo(&S::errorCorrected)},  // as DOOR.SYS keeps its error-correction flag
    {6, As::kLogon},
    {8, Integer(&S::minutesGiven)},
    {15, Text(&S::alias)},
    {19, Text(&S::lastFileScanDate)},
};

void ReadLine(const TextLine<As>& line, const std::string& text, DropFileRecord& record) {
    if (line.own != As::kLogon) {
        ReadField(line.field, text, record);
        return;
    }
    record.logonTime = Trim(LeftText(text, 5));
    record.logonMinute =
        IntegerOf(TextValue(LeftText(record.logonTime, 2)) * 60 + TextValue(RightText(record.logonTime, 2)));
}

}  // namespace

void ReadUserInfo(const std::string& path, DropFileRecord& record) {
    record.kind = kUserinfoDat;
    DropFileText file = ReadDropFile(path);
    // Every line is taken, so a short file empties what the DOOR.SYS gave for the lines it lacks.
    for (const UserInfoLine& line : kUserInfoLines)
        ReadLine(line.line, Trim(LineOrEmpty(file.lines, line.number)), record);
}
