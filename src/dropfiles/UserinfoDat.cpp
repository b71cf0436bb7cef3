// USERINFO.DAT: read after the DOOR.SYS beside it, whose values for the caller's name, speed, logon and
// time it replaces. The file is never written: what it gave goes back to the BBS through that DOOR.SYS.
#include <cstdint>
#include <string>
#include <vector>

#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "session/DoorSession.h"

namespace {

enum class As : uint8_t {
    kText,
    kYesNoOne,  // 1 for "Y", as DOOR.SYS keeps its error-correction flag
    kLogon,     // HH:MM and whatever follows; the minute of the day from it
    kInteger,
};

struct UserInfoLine {
    int line;
    As as;
    std::string DoorSession::*text = nullptr;
    int16_t DoorSession::*integer = nullptr;
};

using S = DoorSession;
constexpr int kLinesRead = 19;

// Lines 3, 7, 9 to 14 and 16 to 18 hold nothing the door uses.
constexpr UserInfoLine kUserInfoLines[] = {
    {1, As::kText, &S::fullName},
    {2, As::kText, &S::connectSpeed},
    {4, As::kText, &S::doorSysLine39},
    {5, As::kYesNoOne, nullptr, &S::errorCorrected},
    {6, As::kLogon, &S::logonTime},
    {8, As::kInteger, nullptr, &S::minutesGiven},
    {15, As::kText, &S::alias},
    {19, As::kText, &S::lastFileScanDate},
};

void ReadLine(const UserInfoLine& line, const std::string& text) {
    switch (line.as) {
        case As::kText:
            session.*line.text = text;
            break;
        case As::kYesNoOne:
            session.*line.integer = text == "Y" ? 1 : 0;
            break;
        case As::kLogon:
            session.logonTime = Trim(LeftText(text, 5));
            session.logonMinute = IntegerOf(TextValue(LeftText(session.logonTime, 2)) * 60 +
                                            TextValue(RightText(session.logonTime, 2)));
            break;
        case As::kInteger:
            session.*line.integer = ToInteger(text);
            break;
    }
}

}  // namespace

void ReadUserInfo() {
    session.dropFileKind = kUserinfoDat;
    DropFileText file = ReadDropFile(session.dropFilePath);
    std::vector<std::string> lines;
    for (int n = 1; n <= kLinesRead; ++n) lines.push_back(Trim(LineOrEmpty(file.lines, n)));
    // Every line is taken, so a short file empties what the DOOR.SYS gave for the lines it lacks.
    for (const UserInfoLine& line : kUserInfoLines) ReadLine(line, lines[size_t(line.line) - 1]);
}
