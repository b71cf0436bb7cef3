// The terminal's one running state.
#include "terminal/TerminalState.h"

TerminalState terminal;

void ResetTerminal() { terminal = TerminalState{}; }
