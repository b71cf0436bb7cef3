// TRIBBS.SYS: 18 lines, one value each, read into the session record at start and written back whole at
// the end. A speed of "0" is the BBS's local login; the file holds no logon time, call count or last-call
// date, so those come from the clock and fixed values.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/Clock.h"
#include "console/ConsoleHelpers.h"
#include "console/LocalScreen.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "session/DoorSession.h"
#include "session/Endings.h"

namespace {

enum class As : uint8_t {
    kText,
    kTrimmed,
    kInteger,
    kLong,
    kYesNo,  // trimmed; -1 for "Y"; "Y" again only for -1
    kSpeed,  // "LOCAL" goes back as the "0" it was read from
};

struct TribbsLine {
    As as;
    std::string DoorSession::*text = nullptr;
    int16_t DoorSession::*integer = nullptr;
    int32_t DoorSession::*longValue = nullptr;
    int16_t DoorSession::*writtenFrom = nullptr;  // a number written back from another field
};

constexpr TribbsLine Text(std::string DoorSession::*field, As as = As::kText) { return {as, field}; }
constexpr TribbsLine Integer(int16_t DoorSession::*field, As as = As::kInteger) { return {as, nullptr, field}; }
constexpr TribbsLine Long(int32_t DoorSession::*field) { return {As::kLong, nullptr, nullptr, field}; }

using S = DoorSession;
constexpr size_t kLineCount = 18;

constexpr std::array<TribbsLine, kLineCount> kTribbsLines = {{
    Integer(&S::userRecord),
    Text(&S::fullName),  // 2: its first word is the first name, below
    Text(&S::password),
    Long(&S::securityLevel),
    Text(&S::expertMode, As::kTrimmed),
    Integer(&S::ansiOn, As::kYesNo),
    {As::kInteger, nullptr, &S::minutesGiven, nullptr, &S::minutesLeft},  // 7: the time left goes back
    Text(&S::homePhone),
    Text(&S::city),
    Text(&S::birthDate),  // 10
    Integer(&S::node),
    Integer(&S::commPort),
    Text(&S::connectSpeed, As::kSpeed),  // 13: "0" is a local login, below
    Text(&S::portSpeed, As::kSpeed),     // 14: "0" is the connect speed, below
    Text(&S::tribbsLine15),
    Integer(&S::errorCorrected, As::kYesNo),
    Text(&S::boardName),
    Text(&S::sysopName, As::kTrimmed),  // 18: the BBS's sysop name wins over the configuration's
}};

void ReadLine(const TribbsLine& line, const std::string& text) {
    switch (line.as) {
        case As::kText:
        case As::kSpeed:
            session.*line.text = text;
            break;
        case As::kTrimmed:
            session.*line.text = Trim(text);
            break;
        case As::kInteger:
            session.*line.integer = ToInteger(text);
            break;
        case As::kLong:
            session.*line.longValue = ToLong(text);
            break;
        case As::kYesNo:
            session.*line.integer = YesNoFlag(Trim(text));
            break;
    }
}

std::string WrittenLine(const TribbsLine& line) {
    switch (line.as) {
        case As::kText:
        case As::kTrimmed:
            return session.*line.text;
        case As::kSpeed:
            return session.*line.text == "LOCAL" ? "0" : session.*line.text;
        case As::kInteger:
            return NumberText(session.*(line.writtenFrom ? line.writtenFrom : line.integer));
        case As::kLong:
            return NumberText(session.*line.longValue);
        case As::kYesNo:
            return YesNoText(session.*line.integer);
    }
    return {};
}

[[noreturn]] void StopOnShortFile() {
    LocalBell();
    LocalSetColor(0x0C);
    LocalWrite("Error reading " + session.dropFilePath + "\r\n");
    LocalRefresh();
    WaitSeconds(3);
    throw ProgramExit{0};
}

}  // namespace

void ReadTribbsSys() {
    session.dropFileKind = kTribbsSys;
    DropFileText file = ReadDropFile(session.dropFilePath);
    if (file.bytes.size() < 12) StopOnShortFile();
    for (size_t i = 0; i < kLineCount; ++i) ReadLine(kTribbsLines[i], LineOrEmpty(file.lines, int(i) + 1));

    size_t blank = session.fullName.find(' ');
    if (blank != std::string::npos) session.firstName = session.fullName.substr(0, blank);
    // Line 13 before line 14, so that a local login's port speed is "LOCAL" as well.
    if (session.connectSpeed == "0") session.connectSpeed = "LOCAL";
    if (session.portSpeed == "0") session.portSpeed = session.connectSpeed;

    session.localDisplay = -1;
    session.logonTime = ClockTimeText().substr(0, 5);
    session.logonMinute = MinuteOfDay();
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}

void WriteTribbsSys() {
    std::vector<std::string> lines;
    lines.reserve(kLineCount);
    for (const TribbsLine& line : kTribbsLines) lines.push_back(WrittenLine(line));
    WriteDropFile(session.dropFilePath, lines);
}
