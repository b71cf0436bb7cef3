// CHAIN.TXT: up to 29 lines, of which the door takes the caller's name, level, time, speed, port and
// transfer counts. The file is read once and never written back; it names no node, so the node is 1.
#include <cstdint>
#include <string>
#include <vector>

#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "session/DoorSession.h"

namespace {

enum class As : uint8_t {
    kTrimmed,
    kInteger,
    kLong,
    kColor,    // any "1" in the line switches colour on; nothing switches it off
    kSeconds,  // seconds left, kept as whole minutes
    kSpeed,    // "KB" is the BBS's own keyboard
    kLogon,    // seconds after midnight
};

struct ChainLine {
    int line;
    As as;
    std::string DoorSession::*text = nullptr;
    int16_t DoorSession::*integer = nullptr;
    int32_t DoorSession::*longValue = nullptr;
};

using S = DoorSession;
constexpr int kLinesRead = 29;

// The lines not named here hold nothing the door uses; line 15 (local or remote) is decided by start-up
// from the connect speed.
constexpr ChainLine kChainLines[] = {
    {3, As::kTrimmed, &S::fullName},
    {8, As::kTrimmed, &S::lastCallDate},
    {11, As::kLong, nullptr, nullptr, &S::securityLevel},
    {14, As::kColor},
    {16, As::kSeconds},
    {20, As::kSpeed},
    {21, As::kInteger, nullptr, &S::commPort},
    {24, As::kLogon},
    {27, As::kLong, nullptr, nullptr, &S::uploads},
    {29, As::kLong, nullptr, nullptr, &S::downloads},
};

// The logon time lets the status line count the minutes online from the logon rather than from
// midnight. Only a plain count of seconds within one day is taken; anything else leaves it unknown, as
// the file's other lines would.
void TakeLogon(const std::string& text) {
    std::string t = Trim(text);
    size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    if (digits == 0 || digits > 5) return;
    int seconds = std::stoi(t.substr(0, digits));
    if (seconds >= 24 * 3600) return;
    auto twoDigits = [](int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); };
    session.logonTime = twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60);
    session.logonMinute = int16_t(seconds / 60);
}

void ReadLine(const ChainLine& line, const std::string& text) {
    switch (line.as) {
        case As::kTrimmed:
            session.*line.text = Trim(text);
            break;
        case As::kInteger:
            session.*line.integer = ToInteger(text);
            break;
        case As::kLong:
            session.*line.longValue = ToLong(text);
            break;
        case As::kColor:
            if (text.find('1') != std::string::npos) session.colorOn = -1;
            break;
        case As::kSeconds:
            session.minutesGiven = IntegerOf(ToLong(text) / 60);
            break;
        case As::kSpeed:
            session.connectSpeed = text.find("KB") != std::string::npos ? "LOCAL" : Trim(text);
            break;
        case As::kLogon:
            TakeLogon(text);
            break;
    }
}

}  // namespace

void ReadChainTxt() {
    session.dropFileKind = kChainTxt;
    DropFileText file = ReadDropFile(session.dropFilePath);
    std::vector<std::string> lines;
    for (int n = 1; n <= kLinesRead; ++n) lines.push_back(LineOrEmpty(file.lines, n));
    for (const ChainLine& line : kChainLines) ReadLine(line, lines[size_t(line.line) - 1]);
    session.localDisplay = -1;
    session.node = 1;
}
