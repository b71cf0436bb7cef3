// DOOR32.SYS: 11 lines, one value each, read once at start and never written back (the format has none).
// Besides the caller it names the caller's line: a comm type (0 local, 1 serial, 2 telnet) and the
// descriptor the door inherited. What the file does not hold (logon time, call count, last-call date)
// comes from the clock and the fixed values of the shortest older formats.
#include <array>
#include <cstdint>
#include <string>

#include "base/Clock.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "dropfiles/TextLines.h"

namespace {

// The lines DOOR32.SYS keeps its own way; the others are kept the shared way of their field.
enum class As : uint8_t {
    kShared,
    kUnused,     // the BBS software's name and version: nothing the door needs
    kSpeed,      // both speeds
    kEmulation,  // 0 ASCII; 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics, all of which speak ANSI
};

using Line = TextLine<As>;
using S = DropFileRecord;

constexpr int16_t kCommLocal = 0;

constexpr std::array<Line, 11> kDoor32Lines = {{
    Integer(&S::door32CommType),
    Long(&S::door32Handle),
    {As::kSpeed},
    {As::kUnused},
    Integer(&S::userRecord),
    Trimmed(&S::fullName),  // 6: also the first and last name, below
    Trimmed(&S::alias),
    Long(&S::securityLevel),
    Integer(&S::minutesGiven),
    {As::kEmulation},
    Integer(&S::node),
}};

void ReadLine(const Line& line, const std::string& text, DropFileRecord& record) {
    switch (line.own) {
        case As::kSpeed:
            record.connectSpeed = record.portSpeed = Trim(text);
            break;
        case As::kEmulation: {
            // The probe still runs and can switch ANSI on where the file said ASCII.
            bool ansi = ToInteger(text) != 0;
            record.ansiOn = record.colorOn = ansi;
            break;
        }
        case As::kUnused:
            break;
        case As::kShared:
            ReadField(line.field, text, record);
            break;
    }
}

}  // namespace

void ReadDoor32Sys(const std::string& path, DropFileRecord& record) {
    record.kind = kDoor32Sys;
    DropFileText file = ReadTextDropFile(path, {.lightRed = true});
    ReadLines(kDoor32Lines, file.lines, record, ReadLine);

    size_t blank = record.fullName.find(' ');
    if (blank != std::string::npos) {
        record.firstName = record.fullName.substr(0, blank);
        record.lastName = TrimLeft(record.fullName.substr(blank + 1));
    }
    // Start-up makes a local session of it; the line rules then open nothing.
    if (record.door32CommType == kCommLocal) record.connectSpeed = record.portSpeed = "LOCAL";
    // The handle names the line; where it cannot be used, port 1's rules give the line instead.
    record.commPort = 1;
    if (record.node < 1) record.node = 1;
    record.localDisplay = true;
    record.logonTime = ClockHoursMinutes();
    record.logonMinute = MinuteOfDay();
    record.timesOn = 1;
    record.lastCallDate = "01-01-80";
}
