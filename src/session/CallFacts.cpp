// The call's facts and the one history line made of them.
#include "session/CallFacts.h"

#include <optional>

#include "errors/SystemLog.h"
#include "session/DoorSession.h"

namespace {

// Keeps what is noted about the running call in three file-local variables and makes one system
// log record of them. The Note functions only store; Outcome weighs the stored facts when
// LogCallHistory runs, so notes must come before it.
bool begun = false;
std::optional<TransferFacts> lastTransfer;
std::optional<SessionEnd> ending;

struct EndingWord {
    SessionEnd why;
    const char* word;
};
const EndingWord kEndingWords[] = {
    {SessionEnd::kLeft, "left"},
    {SessionEnd::kCarrierLost, "carrier lost"},
    {SessionEnd::kTimeUp, "time up"},
    {SessionEnd::kInactive, "inactive"},
    {SessionEnd::kThrownOut, "thrown out"},
};

const char* WordFor(SessionEnd why) {
    for (const EndingWord& entry : kEndingWords)
        if (entry.why == why) return entry.word;
    return "left";
}

std::string Outcome(int exitCode) {
    if (exitCode != 0) return "error";
    // Tested ahead of the ending: with exit code 0 and kCarrierLost noted, a successful last
    // transfer gives "downloaded", a failed one "carrier lost".
    if (lastTransfer && lastTransfer->succeeded) return "downloaded";
    if (ending && *ending != SessionEnd::kLeft) return WordFor(*ending);
    if (lastTransfer) return "failed";
    return "left";
}

}  // namespace

void NoteCallBegun() { begun = true; }

void NoteTransfer(const TransferFacts& transfer) { lastTransfer = transfer; }

void NoteCallEnd(SessionEnd why) {
    if (!ending) ending = why;
}

void LogCallHistory(int exitCode, bool carrierLost) {
    if (!begun) return;
    // Must precede Outcome, which reads ending; a reason already noted stays.
    if (carrierLost) NoteCallEnd(SessionEnd::kCarrierLost);
    CallHistory call;
    call.node = session.dropFile.node;
    call.caller = session.dropFile.fullName;
    call.outcome = Outcome(exitCode);
    if (lastTransfer) {
        call.protocol = lastTransfer->protocol;
        call.bytes = lastTransfer->bytes;
        call.seconds = lastTransfer->seconds;
        call.cps = lastTransfer->cps;
    }
    SystemLogCall(call);
    // A second call then stops at the first check and logs nothing.
    begun = false;
}
