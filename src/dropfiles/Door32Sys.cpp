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
#include "session/DoorSession.h"

namespace {

// The lines DOOR32.SYS keeps its own way; the others are kept the shared way of their field.
enum class As : uint8_t {
    kShared,
    kUnused,     // the BBS software's name and version: nothing the door needs
    kSpeed,      // both speeds
    kEmulation,  // 0 ASCII; 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics, all of which speak ANSI
};

using Line = TextLine<As>;
using S = DoorSession;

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

void ReadLine(const Line& line, const std::string& text) {
    switch (line.own) {
        case As::kSpeed:
            session.connectSpeed = session.portSpeed = Trim(text);
            break;
        case As::kEmulation: {
            // The probe still runs and can switch ANSI on where the file said ASCII.
            int16_t flag = ToInteger(text) == 0 ? 0 : -1;
            session.ansiOn = session.colorOn = flag;
            break;
        }
        case As::kUnused:
            break;
        case As::kShared:
            ReadField(line.field, text);
            break;
    }
}

}  // namespace

void ReadDoor32Sys() {
    session.dropFileKind = kDoor32Sys;
    DropFileText file = ReadTextDropFile({.lightRed = true});
    ReadLines(kDoor32Lines, file.lines, ReadLine);

    size_t blank = session.fullName.find(' ');
    if (blank != std::string::npos) {
        session.firstName = session.fullName.substr(0, blank);
        session.lastName = TrimLeft(session.fullName.substr(blank + 1));
    }
    // Start-up makes a local session of it; the line rules then open nothing.
    if (session.door32CommType == kCommLocal) session.connectSpeed = session.portSpeed = "LOCAL";
    // The handle names the line; where it cannot be used, port 1's rules give the line instead.
    session.commPort = 1;
    if (session.node < 1) session.node = 1;
    session.localDisplay = -1;
    session.logonTime = ClockHoursMinutes();
    session.logonMinute = MinuteOfDay();
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}
