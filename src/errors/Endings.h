// The handlers a run-time failure meets on its way to the error trap (the ways out are in WaysOut.h).
// EndSession, ErrorTrap and the start-up stops never return: they throw ProgramExit, which unwinds to
// main, where the terminal is given back and the program exits with its code.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "base/WaysOut.h"

[[noreturn]] void ErrorTrap(int16_t errorNumber, int16_t location);
void ErrorBanner();
// A failure the session survives (a record that could not be written): its line in MARLST.ERR, at
// location 0, and the explanation on standard error.
void LogFailure(int16_t errorNumber, const std::string& explanation);
// The trap's line in MARLST.ERR ahead of the trap: the core handlers write it before their banner, and
// the trap that follows writes no second one.
void WriteErrorLine(int16_t errorNumber, int16_t location);

// The trap a guard hands its failure to: with the banner, the MARLST.ERR line first, then the "ERROR!"
// banner, then ErrorTrap; without, straight to ErrorTrap.
[[noreturn]] void GuardTrap(bool withBanner, int16_t errorNumber, int16_t location);

// A failure in body (a DoorError, or memory running out) goes to GuardTrap.
template <class F>
decltype(auto) Guarded(bool withBanner, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const DoorError& e) {
        GuardTrap(withBanner, e.number, e.location);
    } catch (const std::bad_alloc&) {
        GuardTrap(withBanner, DosError::outOfMemory, 0);
    }
}

// Handler of the framework's core operations: the "ERROR!" banner, then ErrorTrap.
template <class F>
decltype(auto) CoreGuard(F&& body) {
    return Guarded(true, std::forward<F>(body));
}

// Handler of the door's code, the output operations, the status line and the drop-file readers and
// writers: straight to ErrorTrap.
template <class F>
decltype(auto) TrapGuard(F&& body) {
    return Guarded(false, std::forward<F>(body));
}
