// The session's parts as the terminal was handed them, and what it asks of them.
#include "terminal/TerminalSession.h"

#include "terminal/TerminalState.h"

namespace {

DropFileRecord noCaller;
TimeAccount noTime;
const std::string noName;

[[noreturn]] void EndProgram(Farewell) { throw ProgramExit{0}; }
void NoLine() {}

TerminalHooks hooks{&noCaller, &noTime, &noName, &noName, EndProgram, NoLine};

}  // namespace

void AttachTerminal(const TerminalHooks& given) { hooks = given; }

DropFileRecord& Caller() { return *hooks.caller; }
TimeAccount& CallerTime() { return *hooks.time; }
std::string ProgramTitle() { return *hooks.programName + *hooks.programVersion; }

void EndTheSession(Farewell farewell) {
    hooks.endSession(farewell);
    throw ProgramExit{0};  // not reached: the session's end throws its own
}

void OpenTheCallerLine() { hooks.openCallerLine(); }

bool CallerOnLine() { return !hooks.caller->localOnly; }
bool SysopSees() { return terminal.chatActive ? terminal.chatShown : hooks.caller->localDisplay; }
