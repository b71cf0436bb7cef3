// Text files page by page and the two pause prompts (ShowFile.cpp).
#pragma once

#include <string>

void ShowFile(const std::string& fileName, int pauseAtEnd, int clearFirst);
void PressEnter();
void PressEnterOrExit();
