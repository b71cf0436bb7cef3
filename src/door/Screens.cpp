// The door's own screens: the intro box, the main menu, the help file and the closing screen.
#include "console/LocalScreen.h"
#include "door/Door.h"
#include "session/DoorSession.h"
#include "session/EndSession.h"
#include "terminal/Terminal.h"

namespace {

// The maker's credits under the intro box and on the closing screen.
const char* const kIntroCredits[] = {
    "Trovander is part of the Fenwold door series,",
    "written for sysops who want every caller to have one special file.",
};
const char* const kClosingCredits[] = {
    "Trovander v3.5 - a Fenwold BBS door",
    "Copyright (C) The Fenwold BBS.  All rights reserved.",
};

}  // namespace

void IntroScreen() {
    ClearScreen(0);
    std::vector<std::string> lines = {
        "\xDA" + std::string(64, '\xC4') + "\xBF",
        "\xB3     Your SysOp wants to make sure you have a special file!     \xB3",
        "\xC0" + std::string(64, '\xC4') + "\xD9",
        " ",
        "This program will send you that file.",
        " ",
    };
    for (const char* credit : kIntroCredits) lines.push_back(credit);
    for (size_t n = 0; n < lines.size(); ++n) {
        LocalSetCursor(int(n) + 1, 2);
        ShowText(lines[n], {.foreground = 11, .lineEnd = 1, .center = 1});
    }
    PressEnter();
}

Screen MainMenu() {
    ClearScreen(0);
    NewLines(3);
    ShowText("Welcome to the Trovander Door!", {.foreground = 14, .lineEnd = 1, .center = 1});
    NewLines(2);
    for (bool again = false;; again = true) {
        ShowText("                     Trovander Main Menu Selections:", {.foreground = 14, .lineEnd = 1});
        NewLines(1);
        ShowText("                         A: Download the required file.", {.foreground = 3, .lineEnd = 1});
        NewLines(1);
        ShowText("                         B: HELP!!", {.foreground = 3, .lineEnd = 1});
        NewLines(1);
        ShowText("                         C: Exit this Door.", {.foreground = 3, .lineEnd = 1});
        NewLines(2);
        // What came behind an invalid key, until the menu stood again, is no answer to its question: a
        // pasted burst costs one repaint, and the key the caller types at the question is answered.
        if (again) DropCallerTypeAhead();
        ShowText("                    Please enter your selection now: ", {.foreground = 14});
        ReadInput(1, 240, 9, 7);
        const std::string& selection = session.inputText;
        if (selection == "A" || selection == "a") return Screen::Download;
        if (selection == "B" || selection == "b") return Screen::Help;
        if (selection == "C" || selection == "c") return Screen::Closing;
        LocalBell();
        ShowText("Not a vaild selection! Try Again! ", {.foreground = 12, .blink = 1, .lineEnd = 1, .center = 1});
        ClearScreen(0);
    }
}

Screen HelpScreen() {
    ClearScreen(0);
    NewLines(2);
    ShowFile("helpfile.txt", 1, 1);
    return Screen::MainMenu;
}

void ClosingScreen() {
    ClearScreen(0);
    NewLines(7);
    ShowText("The Fenwold BBS is the world's exclusive home of Trovander ",
             {.foreground = 11, .lineEnd = 1, .center = 1});
    NewLines(2);
    ShowText(kClosingCredits[0], {.foreground = 9, .lineEnd = 1, .center = 1});
    ShowText(kClosingCredits[1], {.foreground = 15, .lineEnd = 1, .center = 1});
    NewLines(4);
    EndSession(Farewell::kNone);
}
