// The door's entry: its name and version, start-up, its four configuration lines, the ANSI probe, the
// caller record file, and then the screens one after another.
#include <algorithm>

#include "base/Text.h"
#include "console/LocalScreen.h"
#include "door/Door.h"
#include "dos/DosFiles.h"
#include "errors/Endings.h"
#include "errors/Notice.h"
#include "session/CommandLine.h"
#include "session/ConfigFile.h"
#include "session/DoorSession.h"
#include "session/EndSession.h"
#include "session/StartSession.h"
#include "terminal/DetectAnsi.h"

DoorConfig door;

void ReadDoorConfigLines() {
    door.callerRecordFile = ReadConfigLine();
    door.requiredFile = ReadConfigLine();
    door.upgradeValue = ReadConfigLine();
    door.callerBulletin = ReadConfigLine();
    CloseConfig();
}

void ReadCallerRecord() {
    FileInHand record("the caller record file", door.callerRecordFile);
    std::vector<std::string> lines = ReadTextLines(door.callerRecordFile);
    size_t kept = std::min(lines.size(), door.recordLines.size());
    std::copy(lines.begin(), lines.begin() + kept, door.recordLines.begin());
    door.recordTail += JoinLines({lines.begin() + kept, lines.end()});
}

void DoorMain() {
    session.programName = "Trovander";
    session.programVersion = " v3.5";
    StartSession();
    TrapGuard([] {
        if (ParsedCommandLine().local) {
            // A local run reads no configuration: the sysop walks the screens, and the download path ends
            // in the local refusal, so no file is needed.
            DetectAnsi();
        } else {
            FileInHand config("the configuration file", ParsedCommandLine().configPath);
            ReadDoorConfigLines();
            DetectAnsi();
            ReadCallerRecord();
        }
        IntroScreen();
        Screen next = MainMenu();
        for (;;) {
            switch (next) {
                case Screen::MainMenu: next = MainMenu(); break;
                case Screen::Help: next = HelpScreen(); break;
                case Screen::Download: next = DownloadOffer(); break;
                case Screen::Transfer: next = TransferRun(door.protocolLetter); break;
                case Screen::Closing: ClosingScreen();
            }
        }
    });
    throw ProgramExit{0};  // not reached: every screen path ends in EndSession or ErrorTrap
}
