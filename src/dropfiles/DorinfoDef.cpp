// DORINFOx.DEF: up to 13 lines kept exactly as the BBS wrote them, read into the session record at start
// and written back whole at the end. The file holds no node, logon time, call count or last-call date:
// the node comes from the file name and the rest from the clock and fixed values.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/Clock.h"
#include "console/LocalScreen.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "session/DoorSession.h"
#include "session/Endings.h"

namespace {

enum class As : uint8_t {
    kText,
    kTrimmedOnWrite,
    kPort,          // written as "COM0" for a local session, so the BBS sees a local login again
    kSignedLong,    // written with a blank in place of the sign, as the BBS wrote it
    kMinutes,       // the minutes granted are read; the minutes left go back
    kOptional,      // written only when it holds something
};

struct DorinfoLine {
    As as;
    std::string DoorSession::*text = nullptr;
    int32_t DoorSession::*longValue = nullptr;
};

using S = DoorSession;
constexpr size_t kLineCount = 13;

constexpr std::array<DorinfoLine, kLineCount> kDorinfoLines = {{
    {As::kTrimmedOnWrite, &S::boardName},
    {As::kText, &S::dorinfoSysopFirst},
    {As::kText, &S::dorinfoSysopLast},
    {As::kPort, &S::portName},   // 4: also the port and local login, below
    {As::kText, &S::baudLine},   // 5: its first word is the connect speed, below
    {As::kText, &S::doorSysLine40},
    {As::kText, &S::firstName},
    {As::kText, &S::lastName},   // 8: with line 7, the full name
    {As::kText, &S::city},
    {As::kText, &S::graphicsMode},  // 10: "0" is no colour, below
    {As::kSignedLong, nullptr, &S::securityLevel},
    {As::kMinutes},
    {As::kOptional, &S::dorinfoLine13},
}};

void ReadLine(const DorinfoLine& line, const std::string& text) {
    if (line.as == As::kSignedLong)
        session.*line.longValue = ToLong(text);
    else if (line.as == As::kMinutes)
        session.minutesGiven = ToInteger(text);
    else
        session.*line.text = text;
}

std::string WrittenLine(const DorinfoLine& line) {
    switch (line.as) {
        case As::kTrimmedOnWrite:
            return Trim(session.*line.text);
        case As::kPort:
            return session.localOnly == 1 ? "COM0" : session.*line.text;
        case As::kSignedLong:
            return SignedNumberText(session.*line.longValue);
        case As::kMinutes:
            return SignedNumberText(session.minutesLeft);
        case As::kText:
        case As::kOptional:
            break;
    }
    return session.*line.text;
}

// "COM0" is a caller at the BBS's own keyboard; a name the door does not know still means port 1.
void TakePort() {
    session.commPort = 1;
    if (session.portName == "COM0") {
        session.localOnly = 1;
        session.connectSpeed = "LOCAL";
        return;
    }
    for (int16_t port = 1; port <= 4; ++port)
        if (session.portName == "COM" + std::to_string(port)) {
            session.localOnly = 0;
            session.commPort = port;
        }
}

[[noreturn]] void StopOnShortFile() {
    LocalBell();
    LocalSetColor(0x0C);
    LocalWrite("Error reading " + session.dropFilePath + "\r\n");
    LocalRefresh();
    throw ProgramExit{0};
}

}  // namespace

void ReadDorinfo() {
    session.dropFileKind = kDorinfoDef;
    DropFileText file = ReadDropFile(session.dropFilePath);
    if (file.bytes.size() < 12) StopOnShortFile();
    for (size_t i = 0; i < kLineCount; ++i) ReadLine(kDorinfoLines[i], LineOrEmpty(file.lines, int(i) + 1));

    // The speed first, so that a "COM0" port overrides it with "LOCAL".
    size_t blank = session.baudLine.find(' ');
    if (blank != std::string::npos) session.connectSpeed = session.baudLine.substr(0, blank);
    TakePort();
    session.fullName = session.firstName + " " + session.lastName;
    session.colorOn = TrimLeft(session.graphicsMode) == "0" ? 0 : -1;

    // The x of DORINFOx.DEF; DORINFO.DEF and a letter there are node 1.
    session.node = ToInteger(MidText(RightText(session.dropFilePath, 12), 8, 1));
    if (session.node < 1) session.node = 1;
    session.localDisplay = -1;
    session.portSpeed = session.connectSpeed;
    session.logonTime = ClockTimeText().substr(0, 5);
    session.logonMinute = MinuteOfDay();
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}

void WriteDorinfo() {
    std::vector<std::string> lines;
    for (const DorinfoLine& line : kDorinfoLines)
        if (line.as != As::kOptional || !(session.*line.text).empty()) lines.push_back(WrittenLine(line));
    WriteDropFile(session.dropFilePath, lines);
}
