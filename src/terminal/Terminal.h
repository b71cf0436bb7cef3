// Everything between the program and the two screens: output with colour and highlight codes, the status
// line, file display and pauses, input with the sysop keys, and the time watch.
#pragma once

#include <cstdint>
#include <string>

#include "base/Colour.h"
#include "base/Keys.h"

// Text output (both screens at once).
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
};
void ShowText(const std::string& text, const ShowTextOptions& options);
void ClearScreen(Colour background);
void NewLines(int count);
void MoveCursor(int row, int column, Colour background);
void DetectAnsi();

// The output string ShowText builds and the plain form it measures, without sending anything; for the
// farewell centring and for tests.
struct ShownText {
    std::string coloured;  // the coloured form after highlight translation
    std::string plain;     // the visible characters
};
ShownText TranslateHighlights(const std::string& text, int foreground, int background, int blink, bool raw);

// Status line: the whole of it, or only its times (minutes used and left, the clock).
enum StatusLineMode : int {
    kStatusWhole = 1,
    kStatusTimes = 2,
};
void StatusLine(int mode);
// The session's minute counts (current, in the door, used, left) brought up to the clock, as each
// status line does.
void CountMinutes();
void ToggleStatusHelp();

// File display and pauses.
void ShowFile(const std::string& fileName, int pauseAtEnd, int clearFirst);
void PressEnter();
void PressEnterOrExit();

// Input.
void ReadInput(int maxLength, int32_t timeoutSeconds, int foreground, int background);
// The caller's next byte as a key, 0 when none waits (CallerKeys.cpp): a terminal's cursor-position
// report (ESC [ row ; column R) is taken out whole, however late a probe's answer comes. Bytes from an
// ESC on are held while they may still be one; they are keys once they cannot be, or half a second
// after the ESC.
uint8_t NextCallerKey();
// How long the input loop may sleep before held bytes are given up as keys; -1 when none are held.
int CallerKeyWaitMs();
// What the caller has typed ahead is thrown away: any held bytes, what the line holds, and the rest of a
// burst still coming in (a paste), for two seconds at most.
void DropCallerTypeAhead();
// How long the input loop may sleep before its next turn (InputWait.cpp).
int InputWaitMs(int32_t callStart, int32_t timeoutSeconds);
// Seconds from `then` to `now`, both times of day: a midnight between them is counted.
int32_t SecondsSince(int32_t now, int32_t then);
// The inactivity limit as the watch applies it: one under a minute is five minutes.
int32_t InactivityLimitSeconds();
// A multiple of step seconds of the time of day lies after previous and no later than now.
bool ClockStepCrossed(int32_t previous, int32_t now, int32_t step);
void WatchTime(int32_t& lastActivity);
// Throws away what the caller has sent, and goes on doing so until the line has been quiet for a
// moment (a few seconds at most, so that a caller who never stops sending cannot hold the door).
void DiscardCallerInput();
struct ProtocolTail;
// The caller's bytes thrown away until none has come for quietMs, or for longestMs in all
// (DiscardInput.cpp). With a tail, each batch is followed through it, and a receiver's header begun is
// waited for to its end; without one, the line's bytes are dropped as they stand.
void ThrowAwayCallerBytes(int quietMs, int longestMs, ProtocolTail* tail);
// For the line while output waits for the caller (XOFF, or a caller who reads nothing): when the time
// limit or the inactivity limit has run out meanwhile, what is held is dropped and the session ends as
// WatchTime ends it.
void WatchTimeWhileOutputWaits();

// The sysop keys of the local keyboard; returns true when the key ends the ReadInput call (the chat's Esc).
bool SysopKey(PcKey key);
