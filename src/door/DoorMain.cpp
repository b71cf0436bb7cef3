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
#include "session/SessionFacts.h"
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

// Each screen's name, as `trovander --who` shows where the caller is.
constexpr struct {
    Screen screen;
    const char* name;
} kScreenNames[] = {
    {Screen::MainMenu, "main menu"}, {Screen::Help, "help"},        {Screen::Download, "download"},
    {Screen::Transfer, "transfer"},  {Screen::Closing, "closing"},
};

const char* ScreenName(Screen screen) {
    for (const auto& entry : kScreenNames)
        if (entry.screen == screen) return entry.name;
    return "";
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
        SetSessionScreen("intro");
        IntroScreen();
        Screen next = Screen::MainMenu;
        for (;;) {
            SetSessionScreen(ScreenName(next));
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
