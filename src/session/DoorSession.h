// The one session record: the drop file's record, the caller's time account, and what else the door knows
// about the running session. One instance lives for the whole run; the terminal is handed its record and
// its time account (AttachSessionTerminal). integer fields are 16-bit, long fields 32-bit. Texts are CP437
// byte strings.
#pragma once

#include <cstdint>
#include <string>

#include "dropfiles/DropFileRecord.h"
#include "terminal/TimeAccount.h"

struct DoorSession {
    // What the drop file said, read at start and written back at the end.
    DropFileRecord dropFile{};
    // The caller's time while the session runs; its figures go into dropFile before it is written.
    TimeAccount time{};
    std::string bbsName{};
    std::string programName{};
    std::string programVersion{};
    // The drop file the configuration names, as start-up left the path; its format is dropFile.kind.
    std::string dropFilePath{};
    std::string sysopFirstName{};
    std::string sysopLastName{};
};

extern DoorSession session;

// Back to the values of a fresh program start (every number 0, every text empty), the terminal's state
// too, and the terminal handed the fresh record.
void ResetSession();

// The terminal handed the session's parts: the drop file's record, the time account, the program's name
// and version, and the session's end and its line opening; start-up does it first.
void AttachSessionTerminal();

// The time account's figures a drop file gives back to the BBS (minutes left and used, the sysop's
// changes) put into the record, for its writer; the session's end does it before writing.
void PutTimeInRecord();
