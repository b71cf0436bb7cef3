// Text files page by page and the two pause prompts (ShowFile.cpp).
#pragma once

#include <string>

// ShowFile's options by name, each off unless given: ShowFile(name, {.clearFirst = true, .pauseAtEnd = true}).
struct ShowFileOptions {
    bool clearFirst = false;  // the screen cleared first (else the text starts at the top left)
    bool pauseAtEnd = false;  // "press Enter" after the last page
};
void ShowFile(const std::string& fileName, const ShowFileOptions& options);
void PressEnter();
// true when the caller chose to leave the file (E).
bool PressEnterOrExit();
