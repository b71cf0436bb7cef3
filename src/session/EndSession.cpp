// The end of a session: farewell texts when asked, the drop file written back in its own format, the
// line given back, exit code 0; and the carrier-loss path that leads there.
#include <cmath>

#include "base/Text.h"
#include "console/LocalScreen.h"
#include "console/SysopWait.h"
#include "dropfiles/DropFileTable.h"
#include "dropfiles/TextFields.h"
#include "errors/Endings.h"
#include "errors/Notice.h"
#include "serial/SerialPort.h"
#include "session/CallFacts.h"
#include "session/CommandLine.h"
#include "session/ConfigFile.h"
#include "session/DoorSession.h"
#include "session/EndSession.h"
#include "terminal/ShowText.h"
#include "terminal/TerminalSession.h"

namespace {

// Without ANSI there is no positioning, so the line is centred with blanks, measured on its plain form.
std::string CentringBlanks(std::string measured) {
    if (measured.size() > 78) measured.resize(78);
    double half = (80.0 - double(measured.size())) / 2.0;
    return std::string(size_t(RoundHalfEven(half)), ' ');
}

void FarewellTexts() {
    NewLines(1);
    std::string thanks = "Thank you for using ^" + session.programName + "^";
    if (session.dropFile.ansiOn)
        ShowText(thanks, {.foreground = Colour::kYellow, .lineEnd = true, .center = true});
    else
        ShowText(CentringBlanks("Thank YOU FOR USING " + session.programName) + thanks,
                 {.foreground = Colour::kYellow, .lineEnd = true});
    NewLines(1);
    std::string bbs = Trim(session.bbsName);
    std::string wait = "Please wait while |" + bbs + "| reloads.";
    if (session.dropFile.ansiOn)
        ShowText(wait, {.foreground = Colour::kLightCyan, .center = true});
    else
        ShowText(CentringBlanks("PLEASE WAIT WHILE " + bbs + " RELOADS.") + wait, {.foreground = Colour::kLightCyan});
    ShowText(" ", {.foreground = Colour::kWhite, .lineEnd = true});
}

void WriteDropFileBack() {
    const DropFileFormat* format = DropFileFormatOfKind(session.dropFile.kind);
    if (!format) {
        LocalBell();
        LocalWrite("Error writing System File!!");
        LocalRefresh();
        WaitSeconds(4);
        return;
    }
    if (!format->write) return;
    PutTimeInRecord();
    TrapGuard([&] {
        // Only the DOOR.SYS beside it goes back; the file the session was named by stays as it was.
        if (format->doorSysBeside)
            WriteDoorSysBeside(session.dropFilePath, session.dropFile);
        else
            format->write(session.dropFilePath, session.dropFile);
    });
}

bool carrierLossHandled = false;

}  // namespace

void EndSession(Farewell farewell, SessionEnd why) {
    NoteCallEnd(why);
    CoreGuard([&] {
        CloseConfig();
        if (ParsedCommandLine().local) {
            LocalNewLine();
            LocalWrite("Returning you to DOS\r\n");
            LocalRefresh();
            // The sysop's terminal is given back at once, which takes the local screen with it: the
            // words are said again on the terminal as it was found.
            SayOnRestoredTerminal("Returning you to DOS");
        } else {
            if (farewell == Farewell::kShown) FarewellTexts();
            WriteDropFileBack();
        }
        if (!session.dropFile.localOnly) SerialPort::Close();
    });
    throw ProgramExit{0};
}

void HandleCarrierLoss() {
    CoreGuard([] {
        // However the loss was found, the session ends once.
        if (carrierLossHandled) return;
        carrierLossHandled = true;
        SerialPort::ArmCarrierEvent(false);
        if (SysopSees()) {
            ClearScreen(Colour::kBlack);
            LocalSetColor(0x0C);
            LocalSetCursor(10, 20);
            LocalWrite("Carrier lost ...");
            LocalSetColor(0x0B);
            LocalWrite(" Loading " + session.bbsName + "\r\n");
            LocalRefresh();
        }
        EndSession(Farewell::kNone, SessionEnd::kCarrierLost);
    });
    throw ProgramExit{0};
}
