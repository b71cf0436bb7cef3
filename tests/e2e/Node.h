// A BBS node folder for the end-to-end tests: the door's configuration, a DOOR.SYS as a BBS writes it,
// the caller record, the sysop's text files, trovd.def and a required file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Harness.h"

namespace e2e {

struct Node {
    TempDir dir;
    std::vector<std::string> doorSys;  // the 52 lines written
    std::string doorSysName = "DOOR.SYS";
    std::string lineEnd = "\r\n";

    // A remote caller on COM1: at the given speed, 60 minutes left, ANSI left to the probe.
    explicit Node(const std::string& speed = "38400");
    std::string Path(const std::string& name) const { return dir.Path(name); }
    // Writes everything; call after changing the fields above.
    void Write() const;
    std::string DoorSysBytes() const;
    // The door started on a pty in the stdio setup, in this folder, with "trovd.cfg" as its argument.
    StartOptions Options(bool answerAnsi = true) const;
};

// Lines of a file split at CR LF.
std::vector<std::string> CrLfLines(const std::string& bytes);
// The lines joined, each followed by `end`.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n");

// The moment the door's clock starts at under faketime, so the minutes written back are known.
constexpr const char* kFixedClock = "@2026-12-21 10:30:10";
// The options changed to run `program` (the door by default) under faketime with the clock `when`
// (a fixed start such as kFixedClock, or a rate such as "+0 x60").
StartOptions UnderFaketime(StartOptions options, const std::string& when = kFixedClock,
                           const std::string& program = TROVANDER_BIN);

// The node's DOOR.SYS (or the file of that name) as the door writes it back after a session in which the
// sysop changed nothing: the lines as written, line 17 in the dashed form, line 19 the minutes left (60,
// or 59 when a minute turned during the session) and line 18 the same time in seconds.
void ExpectDoorSysWrittenBack(const Node& node, const std::string& name = "DOOR.SYS");

// The drop file as the BBS gets it back: as written by the BBS, with line 17 in the dashed form and the
// given lines (numbered from 1) changed; a changed line 19 (the minutes left) changes line 18 (the seconds
// left) with it.
void ExpectDoorSysBack(const Node& node, std::map<int, std::string> changed);

// A door that stopped before its session began: it ended by itself, with exit code 0 and no error log
// when `logged` is empty, else with exit code 1 and one MARLST.ERR line that starts with `logged`; and
// the caller was sent nothing.
void ExpectStoppedBeforeTheSession(DoorProcess& door, const Node& node, const std::string& logged);

// A drop file the door cannot use, for the tables of such cases.
struct BadFile {
    const char* what;
    const char* name;
    std::string bytes;   // "" for a missing file
    int exitCode;        // 0: ended without the error trap (the format's message); 1: the error trap
    const char* logged;  // the error log's line start when trapped
};

// The door started on a node holding that bad drop file (or missing it): it ends by itself with the
// case's exit code, its error log starts with `logged` (and is empty on exit code 0), the file is left
// as it was, and the caller is sent nothing.
void ExpectBadFileEnds(const Node& node, const BadFile& c);

// After the program has ended (or let go of it), the sysop's terminal is back in the modes it was
// found in: lines and echo.
testing::AssertionResult SysopTerminalGivenBack(DoorProcess& door);

// The intro's pause answered, and the main menu's question on the caller's screen.
testing::AssertionResult ReachMenu(DoorProcess& door);
// At the main menu, C: the closing screen, the door's end with exit code 0, and no error logged.
testing::AssertionResult CallerLeaves(DoorProcess& door);
// ReachMenu, then CallerLeaves.
testing::AssertionResult CallerLeavesFromTheMenu(DoorProcess& door);

// The keys sent, and the text seen in what the caller is sent after them.
testing::AssertionResult Answer(DoorProcess& door, std::string_view keys, std::string_view shown);

}  // namespace e2e
