// The sysop's shell (DosShell.cpp), run from inside ReadInput.
#pragma once

void DosShell();
