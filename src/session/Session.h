// Start-up and end of a door session, the carrier-loss path, and the configuration reader the door
// takes its own lines from.
#pragma once

#include <string>
#include <vector>

#include "serial/CallerCharset.h"

// The command line as one text, the way the BBS typed it (program arguments joined by blanks).
void SetCommandLine(int argc, char** argv);
const std::string& CommandLine();

// The configuration path, interrupt number and switches the command line gives.
struct CommandLineParts {
    std::string configPath;
    int irq = 0;
    bool local = false;
    // CP437 or UTF8 as a word of its own forces the caller's character set (CallerCharset); else the
    // ANSI probe finds it out.
    CallerCharset charset = kCharsetProbe;
};
CommandLineParts ParseCommandLine(const std::string& line);
// The command line without the interrupt number that %IRQ% takes from the environment.
CommandLineParts PartsBesideIrq(const std::string& line);
// The program's own command line (SetCommandLine) as ParseCommandLine took it apart; when that failed,
// PartsBesideIrq's, and CheckCommandLine throws the failure.
const CommandLineParts& ParsedCommandLine();
void CheckCommandLine();
// %PCBDRIVE% and %PCBDIR% in the drop file's path.
std::string ExpandDropFilePath(const std::string& configLine);

// The configuration file, open from start-up until the door has read its own lines. Opening reads the
// whole file; a failure throws its DoorError.
void OpenConfig(const std::string& path);
// The next line; reading past the end is a run-time failure (62).
std::string ReadConfigLine();
bool ConfigHasLine();
void CloseConfig();

void StartSession();
// A session its drop file calls local while the caller's line is the door's standard input/output:
// ended before anything is sent, with the reason on standard error and in MARLST.ERR (exit code 1).
[[noreturn]] void RefuseLocalOnCallerLine();
[[noreturn]] void EndSession(const std::string& mode);
[[noreturn]] void HandleCarrierLoss();
// SerialPort.Open with the session's port and interrupt, as at start-up; arms the carrier-lost event.
void OpenCallerLine();
