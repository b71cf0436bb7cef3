// CHAIN.TXT: up to 29 lines, of which the door takes the caller's name, level, time, speed, port and
// transfer counts. The file is read once and never written back; it names no node, so the node is 1.
#include <cstdint>
#include <string>

#include "base/Text.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "dropfiles/TextLines.h"

namespace {

// The lines CHAIN.TXT keeps its own way; the others are kept the shared way of their field.
enum class As : uint8_t {
    kShared,
    kColor,    // any "1" in the line switches colour on; nothing switches it off
    kSeconds,  // seconds left, kept as whole minutes
    kSpeed,    // "KB" is the BBS's own keyboard
    kLogon,    // seconds after midnight
};

using ChainLine = NumberedLine<As>;
using S = DropFileRecord;

// The lines not named here hold nothing the door uses; line 15 (local or remote) is decided by start-up
// from the connect speed.
constexpr ChainLine kChainLines[] = {
    {3, Trimmed(&S::fullName)},
    {8, Trimmed(&S::lastCallDate)},
    {11, Long(&S::securityLevel)},
    {14, As::kColor},
    {16, As::kSeconds},
    {20, As::kSpeed},
    {21, Integer(&S::commPort)},
    {24, As::kLogon},
    {27, Long(&S::uploads)},
    {29, Long(&S::downloads)},
};

// The logon time lets the status line count the minutes online from the logon rather than from
// midnight. Only a plain count of seconds within one day is taken; anything else leaves it unknown, as
// the file's other lines would.
void TakeLogon(const std::string& text, DropFileRecord& record) {
    std::string t = Trim(text);
    size_t digits = 0;
    while (digits < t.size() && IsDigit(t[digits])) ++digits;
    if (digits == 0 || digits > 5) return;
    int seconds = std::stoi(t.substr(0, digits));
    if (seconds >= 24 * 3600) return;
    auto twoDigits = [](int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); };
    record.logonTime = twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60);
    record.logonMinute = int16_t(seconds / 60);
}

void ReadLine(const TextLine<As>& line, const std::string& text, DropFileRecord& record) {
    switch (line.own) {
        case As::kColor:
            if (text.find('1') != std::string::npos) record.colorOn = true;
            break;
        case As::kSeconds:
            record.minutesGiven = IntegerOf(ToLong(text) / 60);
            break;
        case As::kSpeed:
            record.connectSpeed = text.find("KB") != std::string::npos ? "LOCAL" : Trim(text);
            break;
        case As::kLogon:
            TakeLogon(text, record);
            break;
        case As::kShared:
            ReadField(line.field, text, record);
            break;
    }
}

}  // namespace

void ReadChainTxt(const std::string& path, DropFileRecord& record) {
    record.kind = kChainTxt;
    DropFileText file = ReadDropFile(path);
    for (const ChainLine& line : kChainLines) ReadLine(line.line, LineOrEmpty(file.lines, line.number), record);
    record.localDisplay = true;
    record.node = 1;
}
