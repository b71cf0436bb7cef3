// GTUSER.BBS: one line of blank-separated fields, read once at start and never written back. The port and
// node are not in it (start-up takes them from the configuration file); the time left is worked out from
// the caller's time limits and the minutes since logon.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "base/Clock.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "base/WaysOut.h"

namespace {

constexpr int kBlankCount = 9;

// The security level the line's first character stands for: a range of characters counts down a range
// of levels; anything outside them is level 63.
struct LevelRange {
    char first, last;
    int base;  // level = base - character code
};
constexpr std::array<LevelRange, 3> kLevelRanges = {{{'0', '9', 110}, {'A', 'Z', 117}, {'a', 'z', 123}}};

int32_t LevelOf(const std::string& line) {
    if (line.empty()) return 63;
    char first = line[0];
    for (const LevelRange& range : kLevelRanges)
        if (first >= range.first && first <= range.last) return range.base - first;
    return 63;
}

// Positions (from 1) of the nine field-separating blanks. The field after blank 6 is at least one
// character long, so blank 7 is looked for from two characters after it. A blank the line does not have
// stands just past its end, so the fields from there on are empty.
std::array<size_t, kBlankCount + 1> FindBlanks(const std::string& line) {
    std::array<size_t, kBlankCount + 1> blank{};  // blank[i] for i = 1..9
    size_t end = line.size() + 1;
    size_t from = 1;
    for (int i = 1; i <= kBlankCount; ++i) {
        if (i == 7) ++from;
        size_t at = from <= line.size() ? line.find(' ', from - 1) : std::string::npos;
        blank[size_t(i)] = at == std::string::npos ? end : at + 1;
        from = blank[size_t(i)] + 1;
    }
    return blank;
}

// The text from blank i up to the character before blank j, blank-trimmed.
std::string Field(const std::string& line, const std::array<size_t, kBlankCount + 1>& blank, int i, int j) {
    size_t from = blank[size_t(i)], to = blank[size_t(j)];
    if (to <= from) return {};
    return Trim(MidText(line, int(from), int(to - from)));
}

void TakeSpeeds(const std::string& field, DropFileRecord& record) {
    size_t comma = field.find(',');
    if (comma == std::string::npos) {
        record.connectSpeed = field;
    } else {
        record.portSpeed = TrimLeft(field.substr(0, comma));
        record.connectSpeed = TrimRight(field.substr(comma + 1));
    }
    if (field.find("LOCAL") != std::string::npos) record.connectSpeed = "LOCAL";
}

}  // namespace

void ReadGtUserBbs(const std::string& path, DropFileRecord& record) {
    record.kind = kGtuserBbs;
    DropFileText file = ReadDropFile(path);
    // A file without any line has none of the caller's values: a read past its end.
    if (file.lines.empty()) throw DoorError{DosError::inputPastEnd};
    std::string line = Trim(file.lines[0]);

    record.securityLevel = LevelOf(line);
    std::array<size_t, kBlankCount + 1> blank = FindBlanks(line);
    record.firstName = Field(line, blank, 1, 2);
    record.lastName = Field(line, blank, 2, 3);
    std::replace(record.lastName.begin(), record.lastName.end(), ';', ' ');
    record.fullName = record.firstName + " " + record.lastName;
    TakeSpeeds(Field(line, blank, 4, 5), record);
    if (Field(line, blank, 5, 6) == "ANSI") record.colorOn = true;
    record.lastCallDate = Field(line, blank, 6, 7);
    int16_t firstLimit = ToInteger(Field(line, blank, 7, 8));
    int16_t secondLimit = ToInteger(Field(line, blank, 8, 9));

    record.logonTime = RightText(line, 5);
    record.logonMinute =
        IntegerOf(NumberValue(LeftText(record.logonTime, 2)) * 60 + NumberValue(RightText(record.logonTime, 2)));
    int sinceLogon = MinuteOfDay() - record.logonMinute;
    if (sinceLogon < 0) sinceLogon += 1440;  // logged on before midnight
    record.minutesGiven = IntegerOf(double(std::min(firstLimit, secondLimit)) - sinceLogon);
    record.localDisplay = true;
}
