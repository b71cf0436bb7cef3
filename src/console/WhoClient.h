// `trovander --who [NODEFOLDER ...]`: the sessions running in node folders, each asked through its
// console socket without attaching, all of them at once and within a second.
#pragma once

#include <string>
#include <vector>

// Prints one line for each session (node, caller, minutes left, the screen the door is at, since when,
// the folder), or "no session is running". With no folders given: the current folder and the folders
// right below it. The exit code: 0, or 1 when a folder could not be asked (a line on standard error).
int ListSessions(const std::vector<std::string>& folders);
