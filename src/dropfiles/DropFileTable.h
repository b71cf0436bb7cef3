// The drop-file formats: how a path is recognised, the kind, the reader and the writer.
#pragma once

#include <string>

#include "dropfiles/DropFileRecord.h"

struct DropFileFormat {
    DropFileKind kind;
    const char* name;  // as a sysop knows it, for the lines that tell which file said what
    // Does the drop file's path (upper case) name this format?
    bool (*matches)(const std::string& path);
    void (*read)(const std::string& path, DropFileRecord& record);
    void (*write)(const std::string& path, const DropFileRecord& record);  // nullptr: not written back
    // A format that comes with a DOOR.SYS in the same folder: that DOOR.SYS is read first and is the
    // file written back.
    bool doorSysBeside = false;
    // The port and node come from two more configuration lines.
    bool portLinesInConfig = false;
};

// The first format in the table whose test accepts the path, or nullptr.
const DropFileFormat* FindDropFileFormat(const std::string& path);
// The format of a kind, or nullptr.
const DropFileFormat* DropFileFormatOfKind(DropFileKind kind);
// The DOOR.SYS beside a USERINFO.DAT: the path with its last 12 characters replaced.
std::string DoorSysBeside(const std::string& path);
// ReadDoorSys and WriteDoorSys on the DOOR.SYS beside the drop file at the path.
void ReadDoorSysBeside(const std::string& path, DropFileRecord& record);
void WriteDoorSysBeside(const std::string& path, const DropFileRecord& record);
