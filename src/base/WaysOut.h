// The ways a session unwinds, and the error numbers a run-time failure carries. A leaf: anything that
// throws or catches one of them includes this and nothing more.
#pragma once

#include <cstdint>

// The error numbers of run-time failures, as MARLST.ERR and the sysop's screen show them.
namespace DosError {
enum Number : int16_t {
    nextWithoutFor = 1,
    syntaxError = 2,
    returnWithoutGosub = 3,
    outOfData = 4,
    illegalFunctionCall = 5,
    overflow = 6,
    outOfMemory = 7,
    subscriptOutOfRange = 9,
    duplicateDefinition = 10,
    divisionByZero = 11,
    typeMismatch = 13,
    outOfStringSpace = 14,
    deviceTimeout = 24,
    forWithoutNext = 26,
    whileWithoutWend = 29,
    wendWithoutWhile = 30,
    fieldOverflow = 50,
    badFileNumber = 52,
    fileNotFound = 53,
    badFileMode = 54,
    fileAlreadyOpen = 55,
    deviceIoError = 57,
    fileAlreadyExists = 58,
    diskFull = 61,
    inputPastEnd = 62,
    badRecordNumber = 63,
    badFileName = 64,
    deviceUnavailable = 68,
    permissionDenied = 70,
    pathFileAccessError = 75,
    pathNotFound = 76,
};
}  // namespace DosError

// Thrown by the serial operations when they find the caller's line down while the event is armed.
// Only main catches it, and runs HandleCarrierLoss there.
struct CarrierLostEvent {};

// A run-time failure, numbered as above; caught by the handler of the operation it happens in, which
// hands it to ErrorTrap.
struct DoorError {
    int16_t number;
    int16_t location = 0;
};

// How a session takes its leave of the caller as it ends: the sysop's throw-out key and the time limits
// say goodbye first; the door's own closing screen, carrier loss and a hang-up signal leave at once.
enum class Farewell : bool {
    kNone,   // no farewell texts
    kShown,  // "Thank you for using ..." and "Please wait while ... reloads." first
};

// Why a session ends, for the call history: the caller chose to, the carrier was lost (or the BBS's
// hang-up signal came), the caller's time or the inactivity limit ran out, the sysop's throw-out key.
enum class SessionEnd {
    kLeft,
    kCarrierLost,
    kTimeUp,
    kInactive,
    kThrownOut,
};

// The end of the program with this exit code.
struct ProgramExit {
    int code;
};
