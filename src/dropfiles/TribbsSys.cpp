// TRIBBS.SYS: 18 lines, one value each, read into the session record at start and written back whole at
// the end. A speed of "0" is the BBS's local login; the file holds no logon time, call count or last-call
// date, so those come from the clock and fixed values.
#include <array>
#include <cstdint>
#include <string>

#include "base/Clock.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "dropfiles/TextLines.h"
#include "session/DoorSession.h"

namespace {

// The lines TRIBBS.SYS keeps its own way; the others are kept the shared way of their field.
enum class As : uint8_t {
    kShared,
    kSpeed,  // "LOCAL" goes back as the "0" it was read from
};

using Line = TextLine<As>;
using S = DoorSession;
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

std::string WrittenLine(const Line& line) {
    if (line.own == As::kSpeed) return session.*line.field.text == "LOCAL" ? "0" : session.*line.field.text;
    return WrittenField(line.field);
}

}  // namespace

void ReadTribbsSys() {
    session.dropFileKind = kTribbsSys;
    DropFileText file = ReadTextDropFile({.lightRed = true, .waitSeconds = 3});
    ReadLines(kTribbsLines, file.lines);

    size_t blank = session.fullName.find(' ');
    if (blank != std::string::npos) session.firstName = session.fullName.substr(0, blank);
    // Line 13 before line 14, so that a local login's port speed is "LOCAL" as well.
    if (session.connectSpeed == "0") session.connectSpeed = "LOCAL";
    if (session.portSpeed == "0") session.portSpeed = session.connectSpeed;

    session.localDisplay = -1;
    session.logonTime = ClockHoursMinutes();
    session.logonMinute = MinuteOfDay();
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}

void WriteTribbsSys() { WriteLines(kTribbsLines, WrittenLine); }
