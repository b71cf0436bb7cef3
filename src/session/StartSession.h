// The start of a door session: the configuration lines, the drop file, the caller's line, the terminal.
#pragma once

#include <string>

#include "dropfiles/DropFileTable.h"

void StartSession();
// SerialPort.Open with the session's port and interrupt, as at start-up; arms the carrier-lost event.
void OpenCallerLine();

// Start-up's steps, also for the set-up check, which goes through them without stopping. Failures
// throw DoorError (a configuration file that is missing or ends too soon; a drop file that cannot be
// read), and a drop file no caller can be served from stops as DropFiles.h says.
//
// The configuration file opened and read up to the door's own lines: the drop file's path (expanded),
// the BBS's name and the sysop's into the session, and for a format that names no port or node the two
// lines that give them. The format the drop file's name says; nullptr when none (the port lines are
// then left unread).
const DropFileFormat* ReadFrameworkConfigLines(const std::string& configPath);
// Why start-up stops on a drop file of no known format.
std::string UnknownDropFileText(const std::string& configPath);
// The drop file into the session's record by its format's reader (the DOOR.SYS beside it first).
void ReadSessionDropFile(const DropFileFormat& format);
// What start-up makes of the record read: the caller's first name, and whether the session is local.
void SettleCallerRecord();
// DOOR32.SYS's descriptor taken as the caller's line when it is what its comm type says; false, with
// the reason, when it is not (the line is then port 1's). True for a record that names no descriptor.
bool TakeDoor32Line(std::string& why);
