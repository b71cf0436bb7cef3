// What the terminal is handed by the session that runs it, at start-up (and by the tests' fixtures): the
// caller's drop-file record and the time account, which the session owns; the program's name and version
// for the status line; and the ways to do what only the session can: end the session (the time limits,
// the sysop's throw-out key, a hang-up signal) and open the caller's line (the re-check of a run that
// counted as local). The terminal reaches up only through these, as the line reaches the time watch only
// through the output-wait check it was given.
#pragma once

#include <string>

#include "base/WaysOut.h"
#include "dropfiles/DropFileRecord.h"
#include "terminal/TerminalState.h"
#include "terminal/TimeAccount.h"

struct TerminalHooks {
    DropFileRecord* caller = nullptr;
    TimeAccount* time = nullptr;
    const std::string* programName = nullptr;
    const std::string* programVersion = nullptr;
    // Ends the session with the farewell given, for the reason given; never returns.
    void (*endSession)(Farewell farewell, SessionEnd why) = nullptr;
    // Opens the caller's line as start-up does.
    void (*openCallerLine)() = nullptr;
};
// Until a session attaches, the terminal has a fresh record and account of its own, and ending the
// session ends the program.
void AttachTerminal(const TerminalHooks& hooks);

// The hooks as attached; read through the functions below, which every text and key asks (inline, so
// that asking costs a load).
extern TerminalHooks attachedHooks;

// What the terminal's files reach it by.
inline DropFileRecord& Caller() { return *attachedHooks.caller; }
inline TimeAccount& CallerTime() { return *attachedHooks.time; }
// The name and version as the status line shows them ("Trovander v3.5").
std::string ProgramTitle();
[[noreturn]] void EndTheSession(Farewell farewell, SessionEnd why);
void OpenTheCallerLine();
// A caller is on the line (the record is not local only).
inline bool CallerOnLine() { return !Caller().localOnly; }
// The sysop's local screen shows the session: the display flag, or during a chat what the chat shows.
inline bool SysopSees() { return terminal.chatActive ? terminal.chatShown : Caller().localDisplay; }
