// Text files page by page and the two pause prompts (ShowFile.cpp).
#pragma once

#include <string>

void ShowFile(const std::string& fileName, int pauseAtEnd, int clearFirst);
void PressEnter();
// true when the caller chose to leave the file (E).
bool PressEnterOrExit();
