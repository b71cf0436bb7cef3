// The door's configuration file: read whole at start-up and handed out a line at a time until the door
// has read its own lines; and the drop file's path its first line names.
#pragma once

#include <string>

// %PCBDRIVE% and %PCBDIR% in the drop file's path.
std::string ExpandDropFilePath(const std::string& configLine);

// The configuration file, open from start-up until the door has read its own lines. Opening reads the
// whole file; a failure throws its DoorError.
void OpenConfig(const std::string& path);
// The next line; reading past the end is a run-time failure (62).
std::string ReadConfigLine();
bool ConfigHasLine();
// How many lines have been handed out since the file was opened.
size_t ConfigLinesRead();
void CloseConfig();
