// Text to both screens at once (ShowText.cpp): colour sequences, highlight codes, centring, the tracked
// cursor; ClearScreen, NewLines and MoveCursor.
#pragma once

#include <string>

#include "base/Colour.h"

struct AnsiColorParts {
    std::string foreground;  // ESC "[1;34;"
    std::string background;  // "40m"
};
// The colour sequence of two colour numbers (a foreground beyond 0-15 is bright white, a background beyond
// 0-7 black); white on black, whatever was asked, when colour is off.
AnsiColorParts AnsiColor(int foreground, int background);
// How ShowText sets the letters' case.
enum class LetterCase {
    kAsWritten,
    kUpper,
    kLower,
};
// ShowText's options by name, each off (or 0) unless given:
// ShowText(text, {.foreground = Colour::kYellow, .lineEnd = true}).
struct ShowTextOptions {
    Colour foreground = Colour::kBlack;
    Colour background = Colour::kBlack;  // a dark colour: 0-7
    bool blink = false;                  // the text blinks
    bool bell = false;                   // the caller's bell rings after it
    int row = 0;                         // where it starts (0: where the cursor is)
    int column = 0;
    bool lineEnd = false;                // a line end follows
    bool center = false;                 // centred on the 80 columns
    LetterCase letterCase = LetterCase::kAsWritten;
    bool raw = false;                    // shown as it is: the highlight codes are no codes (typed text)
};
void ShowText(const std::string& text, const ShowTextOptions& options);
void ClearScreen(Colour background);
void NewLines(int count);
void MoveCursor(int row, int column, Colour background);

// The output string ShowText builds and the plain form it measures, without sending anything; for the
// farewell centring and for tests.
struct ShownText {
    std::string coloured;  // the coloured form after highlight translation
    std::string plain;     // the visible characters
};
ShownText TranslateHighlights(const std::string& text, int foreground, int background, int blink, bool raw);
