// The drop-file formats: how a path is recognised, the kind number, the reader and the writer.
#pragma once

#include <string>

struct DropFileFormat {
    int kind;
    const char* name;  // as a sysop knows it, for the lines that tell which file said what
    // Does the drop file's path (upper case) name this format?
    bool (*matches)(const std::string& path);
    void (*read)();
    void (*write)();  // nullptr: the format is not written back
    // A format that comes with a DOOR.SYS in the same folder: that DOOR.SYS is read first and is the
    // file written back.
    bool doorSysBeside = false;
    // The port and node come from two more configuration lines.
    bool portLinesInConfig = false;
};

// The first format in the table whose test accepts the path, or nullptr.
const DropFileFormat* FindDropFileFormat(const std::string& path);
// The format of a kind number, or nullptr.
const DropFileFormat* DropFileFormatOfKind(int kind);
// The DOOR.SYS beside a USERINFO.DAT: the path with its last 12 characters replaced.
std::string DoorSysBeside(const std::string& path);
// ReadDoorSys and WriteDoorSys on the DOOR.SYS beside the session's drop file; the session's drop-file
// path names the file it was started with again afterwards.
void ReadDoorSysBeside();
void WriteDoorSysBeside();
