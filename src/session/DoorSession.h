// The one session record: the drop file's record, and what else the door knows about the running session.
// One instance lives for the whole run; every subsystem reads and writes its fields directly.
// integer fields are 16-bit, long fields 32-bit. Texts are CP437 byte strings.
#pragma once

#include <cstdint>
#include <string>

#include "dropfiles/DropFileRecord.h"

struct DoorSession {
    // What the drop file said, read at start and written back at the end.
    DropFileRecord dropFile{};
    std::string bbsName{};
    int16_t portIrq{};
    std::string programName{};
    std::string inputText{};
    // The drop file the configuration names, as start-up left the path; its format is dropFile.kind.
    std::string dropFilePath{};
    std::string sysopFirstName{};
    std::string sysopLastName{};
    int16_t currentMinute{};
    int16_t inactivityLimit{};
    std::string programVersion{};
    int16_t statusHelpShown{};
    int16_t chatActive{};
    std::string lineEndText{};
    int16_t minutesInDoor{};
    int16_t noLineEnd{};
    int32_t lastActivity{};
    int16_t startMinute{};
    int16_t rawText{};
    int16_t cursorRow{};
    int16_t cursorColumn{};
    int16_t lastKeyCode{};
};

extern DoorSession session;

// Back to the values of a fresh program start (every number 0, every text empty).
void ResetSession();

// The session's flags as the output and input paths ask them: a caller is on the line (the drop file's
// record is not local only), and the sysop's local screen is shown.
bool CallerOnLine();
bool SysopSees();
