// The door's configuration file, read whole at start-up and left open for the door to read its own
// lines; and the drop file's path on its first line, with the BBS's folders put in.
#include "session/ConfigFile.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/WaysOut.h"
#include "dos/DosFiles.h"

namespace {

std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

void ReplaceFirst(std::string& s, const std::string& what, const std::string& with) {
    size_t at = s.find(what);
    if (at != std::string::npos) s.replace(at, what.size(), with);
}

// The configuration file, open from start-up until the door has read its own lines.
struct ConfigReader {
    std::vector<std::string> lines;
    size_t next = 0;
    bool open = false;
};

ConfigReader configReader;

}  // namespace

std::string ExpandDropFilePath(const std::string& configLine) {
    std::string path = Upper(Trim(configLine));
    ReplaceFirst(path, "%PCBDRIVE%", Env("PCBDRIVE"));
    ReplaceFirst(path, "%PCBDIR%", Env("PCBDIR"));
    return path;
}

std::string ReadConfigLine() {
    if (!configReader.open || configReader.next >= configReader.lines.size()) throw DoorError{DosError::inputPastEnd};
    return configReader.lines[configReader.next++];
}

bool ConfigHasLine() { return configReader.open && configReader.next < configReader.lines.size(); }

size_t ConfigLinesRead() { return configReader.next; }

void OpenConfig(const std::string& path) {
    configReader.lines = ReadTextLines(path);
    configReader.next = 0;
    configReader.open = true;
}

void CloseConfig() { configReader = ConfigReader{}; }
