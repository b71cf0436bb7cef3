// The session's facts for the console socket, read from the session record when a `--who` asks.
#include "session/SessionFacts.h"

#include "console/ConsoleSocket.h"
#include "session/DoorSession.h"
#include "terminal/TimeAccount.h"

namespace {

const char* screenName = "start-up";

console::SessionFacts Facts() {
    // The minutes left as the status line would count them now, on a copy: asking changes nothing.
    TimeAccount time = session.time;
    CountMinutes(time, session.dropFile);
    return {
        .node = session.dropFile.node,
        .minutesLeft = time.minutesLeft,
        .startMinute = time.startMinute,
        .screen = screenName,
        .caller = session.dropFile.fullName,
    };
}

}  // namespace

void SetSessionScreen(const char* name) { screenName = name; }

void InstallSessionFacts() { SetSessionFacts(Facts); }
