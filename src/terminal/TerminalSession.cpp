// The session's parts as the terminal was handed them, and what it asks of them.
#include "terminal/TerminalSession.h"

#include "terminal/TerminalState.h"

namespace {

DropFileRecord noCaller;
TimeAccount noTime;
const std::string noName;

[[noreturn]] void EndProgram(Farewell, SessionEnd) { throw ProgramExit{0}; }
void NoLine() {}

}  // namespace

TerminalHooks attachedHooks{&noCaller, &noTime, &noName, &noName, EndProgram, NoLine};

void AttachTerminal(const TerminalHooks& given) { attachedHooks = given; }

std::string ProgramTitle() { return *attachedHooks.programName + *attachedHooks.programVersion; }

void EndTheSession(Farewell farewell, SessionEnd why) {
    attachedHooks.endSession(farewell, why);
    throw ProgramExit{0};  // not reached: the session's end throws its own
}

void OpenTheCallerLine() { attachedHooks.openCallerLine(); }
