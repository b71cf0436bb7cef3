// The start of a door session: the configuration lines, the drop file, the caller's line, the terminal.
#pragma once

void StartSession();
// SerialPort.Open with the session's port and interrupt, as at start-up; arms the carrier-lost event.
void OpenCallerLine();
