// The command line the BBS starts the door with, kept as one text and taken apart once: the
// configuration file's path, the interrupt number and the switches.
#pragma once

#include <string>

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
