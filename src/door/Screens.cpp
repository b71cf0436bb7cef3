// The door's own screens: the intro box, the main menu, the help file and the closing screen.
#include "console/LocalScreen.h"
#include "door/Door.h"
#include "session/DoorSession.h"
#include "session/EndSession.h"
#include "terminal/CallerKeys.h"
#include "terminal/ReadInput.h"
#include "terminal/ShowFile.h"
#include "terminal/ShowText.h"

namespace {

// The maker's credits under the intro box and on the closing screen.
const char* const kIntroCredits[] = {
    "Trovander is part of the Fenwold door series,",
    "written for sysops who want every caller to have one special file.",
};
// ClosingScreen picks these two entries by index, to give each its own colour, so a third entry
// here stays unseen until a line for it is added there. The intro's credits are looped over and
// need no such care.
const char* const kClosingCredits[] = {
    "Trovander v3.5 - a Fenwold BBS door",
    "Copyright (C) The Fenwold BBS.  All rights reserved.",
};

}  // namespace

void IntroScreen() {
    ClearScreen(Colour::kBlack);
    // Each line is centred by itself, so the three box lines must be equally long or the corners
    // and sides no longer meet: 1 + 64 + 1 = 66 bytes each, the middle one being 5 blanks, 54 of
    // text and 5 blanks between its two sides.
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
        // Six lines and two credits make eight, so the first argument runs from 1 to 8.
        LocalSetCursor(int(n) + 1, 2);
        ShowText(lines[n], {.foreground = Colour::kLightCyan, .lineEnd = true, .center = true});
    }
    PressEnter();
}

// Asks until one of the three letters comes, in either case, and returns the screen it stands for;
// that screen is not run from here.
Screen MainMenu() {
    ClearScreen(Colour::kBlack);
    NewLines(3);
    ShowText("Welcome to the Trovander Door!", {.foreground = Colour::kYellow, .lineEnd = true, .center = true});
    NewLines(2);
    // The welcome line stands before the loop, so a repaint after a wrong key starts with the
    // selections at the top of a cleared screen.
    for (bool again = false;; again = true) {
        ShowText("                     Trovander Main Menu Selections:",
                 {.foreground = Colour::kYellow, .lineEnd = true});
        NewLines(1);
        ShowText("                         A: Download the required file.",
                 {.foreground = Colour::kCyan, .lineEnd = true});
        NewLines(1);
        ShowText("                         B: HELP!!", {.foreground = Colour::kCyan, .lineEnd = true});
        NewLines(1);
        ShowText("                         C: Exit this Door.", {.foreground = Colour::kCyan, .lineEnd = true});
        NewLines(2);
        // What came behind an invalid key, until the menu stood again, is no answer to its question: a
        // pasted burst costs one repaint, and the key the caller types at the question is answered.
        if (again) DropCallerTypeAhead();
        ShowText("                    Please enter your selection now: ", {.foreground = Colour::kYellow});
        // An empty answer matches none of the letters and is treated like a wrong key.
        const std::string selection = ReadInput({.maxLength = 1, .timeoutSeconds = 240, .foreground = Colour::kLightBlue, .background = Colour::kLightGrey});
        if (selection == "A" || selection == "a") return Screen::Download;
        if (selection == "B" || selection == "b") return Screen::Help;
        if (selection == "C" || selection == "c") return Screen::Closing;
        LocalBell();
        ShowText("Not a vaild selection! Try Again! ",
                 {.foreground = Colour::kLightRed, .blink = true, .lineEnd = true, .center = true});
        ClearScreen(Colour::kBlack);
    }
}

Screen HelpScreen() {
    ClearScreen(Colour::kBlack);
    NewLines(2);
    // The pause keeps the end of the text readable, as MainMenu clears the screen first thing.
    ShowFile("helpfile.txt", {.clearFirst = true, .pauseAtEnd = true});
    return Screen::MainMenu;
}

// Returns no next screen, unlike the menu and the help.
void ClosingScreen() {
    ClearScreen(Colour::kBlack);
    NewLines(7);
    ShowText("The Fenwold BBS is the world's exclusive home of Trovander ",
             {.foreground = Colour::kLightCyan, .lineEnd = true, .center = true});
    NewLines(2);
    ShowText(kClosingCredits[0], {.foreground = Colour::kLightBlue, .lineEnd = true, .center = true});
    ShowText(kClosingCredits[1], {.foreground = Colour::kWhite, .lineEnd = true, .center = true});
    NewLines(4);
    // Comes last, so that the whole text is shown while the session still runs.
    EndSession(Farewell::kNone);
}
