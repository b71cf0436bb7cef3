// The ways a session unwinds: the carrier-lost event, a run-time failure, and the end of the program.
// EndSession, ErrorTrap and the start-up stops never return: they throw ProgramExit, which unwinds to
// main, where the terminal is given back and the program exits with its code.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

// Thrown by the serial operations when they find the caller's line down while the event is armed.
// Only main catches it, and runs HandleCarrierLoss there.
struct CarrierLost {};

// A run-time failure, numbered from the error table; caught by the handler of the operation it
// happens in, which hands it to ErrorTrap.
struct DoorError {
    int16_t number;
    int16_t location = 0;
};

// The end of the program with this exit code.
struct ProgramExit {
    int code;
};

[[noreturn]] void ErrorTrap(int16_t errorNumber, int16_t location);
void ErrorBanner();

// Handler of the framework's core operations: the "ERROR!" banner, then ErrorTrap.
template <class F>
decltype(auto) CoreGuard(F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const DoorError& e) {
        ErrorBanner();
        ErrorTrap(e.number, e.location);
    } catch (const std::bad_alloc&) {
        ErrorBanner();
        ErrorTrap(7, 0);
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
        ErrorTrap(7, 0);
    }
}
