// One line or key from the caller and the local keyboard, in one wait (ReadInput.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "base/Colour.h"

// ReadInput's options by name, each off (or 0) unless given:
// ReadInput({.maxLength = 1, .timeoutSeconds = 60, .foreground = Colour::kLightBlue}).
struct ReadInputOptions {
    int maxLength = 0;                   // the call ends at this many characters (0: only Enter ends it)
    int32_t timeoutSeconds = 0;          // the call ends after this many seconds without a line (0: never)
    Colour foreground = Colour::kBlack;  // the echo's colours
    Colour background = Colour::kBlack;
    // No line end after the line: the prompt stays on its row (the pauses). The first call that ends on
    // Enter or a full line has it, which is a chat's first line when the sysop opens a chat meanwhile.
    bool noLineEnd = false;
};

// What a call that timed out returns.
inline constexpr const char* kTimedOut = "-1";

// What the caller typed (or the sysop at the local keyboard), without the Enter; a sysop key may end the
// call with a text of its own (the chat's Esc: the ESC character).
std::string ReadInput(const ReadInputOptions& options);
