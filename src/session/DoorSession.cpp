// The single session record instance, and the terminal handed its parts.
#include "session/DoorSession.h"

#include "session/EndSession.h"
#include "session/StartSession.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalState.h"

// Holds the session record and gives the terminal pointers into it. Because the record is one
// static object, those addresses stay valid for the whole run.
DoorSession session;

void ResetSession() {
    // Assigned in place: the members' values change, their addresses do not.
    session = DoorSession{};
    ResetTerminal();
    AttachSessionTerminal();
}

void AttachSessionTerminal() {
    AttachTerminal({
        .caller = &session.dropFile,
        .time = &session.time,
        .programName = &session.programName,
        .programVersion = &session.programVersion,
        .endSession = EndSession,
        .openCallerLine = OpenCallerLine,
    });
}

void PutTimeInRecord() {
    // A one-way copy; later changes to session.time need another call.
    session.dropFile.minutesLeft = session.time.minutesLeft;
    session.dropFile.minutesUsed = session.time.minutesUsed;
    session.dropFile.timeAdjust = session.time.timeAdjust;
}
