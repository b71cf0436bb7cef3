// The command line the BBS starts the door with: the configuration file's path, an interrupt number
// ("/5" or "/%IRQ%") and the switches LOCAL, CP437 and UTF8.
#include "session/CommandLine.h"

#include <cstdlib>

#include "base/Text.h"
#include "base/WaysOut.h"
#include "dropfiles/TextFields.h"
#include "serial/CallerCharset.h"

namespace {

std::string commandLine;
CommandLineParts commandLineParts;
// The failure SetCommandLine met (an IRQ value too large for its number), raised by start-up in its own
// handler rather than out of main, where nothing would catch it.
bool commandLineFailed = false;
DoorError commandLineFailure{};

std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

// A switch (LOCAL, CP437, UTF8) is a word of its own, in any letter case: a node folder under
// /usr/local/ is no local session.
bool HasWord(const std::string& line, const std::string& word) {
    std::string upper = Upper(line);
    size_t at = 0;
    while (at < upper.size()) {
        size_t end = upper.find(' ', at);
        if (end == std::string::npos) end = upper.size();
        if (end - at == word.size() && upper.compare(at, end - at, word) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
    commandLine.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    commandLineFailed = false;
    try {
        commandLineParts = ParseCommandLine(commandLine);
    } catch (const DoorError& e) {
        commandLineFailed = true;
        commandLineFailure = e;
        commandLineParts = PartsBesideIrq(commandLine);
    }
}

void CheckCommandLine() {
    if (commandLineFailed) throw commandLineFailure;
}

const std::string& CommandLine() { return commandLine; }

const CommandLineParts& ParsedCommandLine() { return commandLineParts; }

CommandLineParts PartsBesideIrq(const std::string& line) {
    CommandLineParts parts;
    std::string upper = Upper(line);
    // The path keeps the case it was typed in: on DOS that made no difference, on Linux it does.
    std::string trimmed = Trim(line);
    parts.configPath = Trim(trimmed.substr(0, trimmed.find(' ')));
    // On Linux the path itself is full of slashes: the switch is the first slash after the path.
    size_t pathEnd = upper.find(parts.configPath.empty() ? std::string(" ") : Upper(parts.configPath));
    pathEnd = pathEnd == std::string::npos ? 0 : pathEnd + parts.configPath.size();
    size_t slash = upper.find('/', pathEnd);
    if (slash != std::string::npos && slash + 1 < upper.size() && IsDigit(upper[slash + 1]))
        parts.irq = upper[slash + 1] - '0';
    parts.local = HasWord(line, "LOCAL");
    // CP437 wins over UTF8: it is what every terminal got before the choice existed.
    parts.charset = HasWord(line, "CP437") ? kCharsetCp437 : HasWord(line, "UTF8") ? kCharsetUtf8 : kCharsetProbe;
    return parts;
}

CommandLineParts ParseCommandLine(const std::string& line) {
    CommandLineParts parts = PartsBesideIrq(line);
    if (Upper(line).find("%IRQ%") != std::string::npos) parts.irq = ToInteger(Env("IRQ"));
    return parts;
}
