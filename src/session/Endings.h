// The handlers a run-time failure meets on its way to the error trap (the ways out are in WaysOut.h).
// EndSession, ErrorTrap and the start-up stops never return: they throw ProgramExit, which unwinds to
// main, where the terminal is given back and the program exits with its code.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "session/WaysOut.h"

[[noreturn]] void ErrorTrap(int16_t errorNumber, int16_t location);
void ErrorBanner();
// A failure the session survives (a record that could not be written): its line in MARLST.ERR, at
// location 0, and the explanation on standard error.
void LogFailure(int16_t errorNumber, const std::string& explanation);
// The trap's line in MARLST.ERR ahead of the trap: the core handlers write it before their banner, and
// the trap that follows writes no second one.
void WriteErrorLine(int16_t errorNumber, int16_t location);

// Handler of the framework's core operations: the "ERROR!" banner, then ErrorTrap.
template <class F>
decltype(auto) CoreGuard(F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const DoorError& e) {
        WriteErrorLine(e.number, e.location);
        ErrorBanner();
        ErrorTrap(e.number, e.location);
    } catch (const std::bad_alloc&) {
        WriteErrorLine(DosError::outOfMemory, 0);
        ErrorBanner();
        ErrorTrap(DosError::outOfMemory, 0);
    }
}

// Handler of the door's code, the output operations, the status line and the drop-file readers and
// writers: straight to ErrorTrap.
template <class F>
decltype(auto) TrapGuard(F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const DoorError& e) {
        ErrorTrap(e.number, e.location);
    } catch (const std::bad_alloc&) {
        ErrorTrap(DosError::outOfMemory, 0);
    }
}
