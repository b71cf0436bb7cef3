// The sysop's chat with the caller and the sysop's shell, both run from inside ReadInput.
#pragma once

void SysopChat();
void DosShell();
