// The formats in the order their path tests are tried: the first match wins, so "XDOOR.SYS" is a DOOR.SYS
// and a DORINFO name of any node number is a DORINFOx.DEF.
#include "dropfiles/DropFileTable.h"

#include "dropfiles/DropFiles.h"

namespace {

// A path of n characters or fewer comes back whole, which keeps the start position from wrapping
// below zero. With n = 12, "C:\BBS\DORINFO1.DEF" gives "DORINFO1.DEF", so a DORINFO in an earlier
// directory name doesn't count.
std::string Last(const std::string& path, size_t n) { return path.size() > n ? path.substr(path.size() - n) : path; }

using Path = const std::string&;

// The tests compare letter case exactly, so "door.sys" matches no row. A null write means the
// format has no writer; test it before calling.
const DropFileFormat kFormats[] = {
    {.kind = kPcboardSys, .name = "PCBOARD.SYS", .matches = [](Path p) { return p.ends_with("PCBOARD.SYS"); },
     .read = ReadPcboardSys, .write = WritePcboardSys},
    {.kind = kUsersSys, .name = "USERS.SYS", .matches = [](Path p) { return p.ends_with("USERS.SYS"); },
     .read = ReadUsersSys, .write = WriteUsersSys},
    {.kind = kDoorSys, .name = "DOOR.SYS", .matches = [](Path p) { return p.ends_with("DOOR.SYS"); },
     .read = ReadDoorSys, .write = WriteDoorSys},
    {.kind = kCallinfoBbs, .name = "CALLINFO.BBS", .matches = [](Path p) { return p.ends_with("CALLINFO.BBS"); },
     .read = ReadCallinfoBbs, .write = WriteCallinfoBbs},
    {.kind = kChainTxt, .name = "CHAIN.TXT", .matches = [](Path p) { return p.ends_with("CHAIN.TXT"); },
     .read = ReadChainTxt, .write = nullptr},
    {.kind = kDorinfoDef, .name = "DORINFOx.DEF",
     .matches = [](Path p) { return Last(p, 12).find("DORINFO") != std::string::npos; },
     .read = ReadDorinfo, .write = WriteDorinfo},
    {.kind = kSfdoorsDat, .name = "SFDOORS.DAT", .matches = [](Path p) { return p.ends_with("SFDOORS.DAT"); },
     .read = ReadSfdoorsDat, .write = WriteSfdoorsDat},
    {.kind = kUserinfoDat, .name = "USERINFO.DAT", .matches = [](Path p) { return p.ends_with("USERINFO.DAT"); },
     .read = ReadUserInfo, .write = WriteDoorSys, .doorSysBeside = true},
    {.kind = kGtuserBbs, .name = "GTUSER.BBS", .matches = [](Path p) { return p.ends_with("GTUSER.BBS"); },
     .read = ReadGtUserBbs, .write = nullptr, .portLinesInConfig = true},
    {.kind = kTribbsSys, .name = "TRIBBS.SYS", .matches = [](Path p) { return p.ends_with("TRIBBS.SYS"); },
     .read = ReadTribbsSys, .write = WriteTribbsSys},
    {.kind = kDoor32Sys, .name = "DOOR32.SYS", .matches = [](Path p) { return p.ends_with("DOOR32.SYS"); },
     .read = ReadDoor32Sys, .write = nullptr},
};

}  // namespace

// The result points into the static table: it stays valid and must not be freed. Null means no
// test matched.
const DropFileFormat* FindDropFileFormat(const std::string& path) {
    for (const DropFileFormat& f : kFormats)
        if (f.matches(path)) return &f;
    return nullptr;
}

// Each kind has one row except kNoDropFile, which gives null.
const DropFileFormat* DropFileFormatOfKind(DropFileKind kind) {
    for (const DropFileFormat& f : kFormats)
        if (f.kind == kind) return &f;
    return nullptr;
}

// Cuts 12 characters, the length of "USERINFO.DAT", without checking the name:
// "C:\BBS\USERINFO.DAT" gives "C:\BBS\DOOR.SYS". A shorter path gives plain "DOOR.SYS", relative
// to the current directory.
std::string DoorSysBeside(const std::string& path) {
    return (path.size() >= 12 ? path.substr(0, path.size() - 12) : std::string()) + "DOOR.SYS";
}

// ReadDoorSys sets the record's kind to kDoorSys, so a caller that needs another kind must set it
// again afterwards.
void ReadDoorSysBeside(const std::string& path, DropFileRecord& record) { ReadDoorSys(DoorSysBeside(path), record); }

// Takes the neighbouring file's path, as the reader does; a path already naming DOOR.SYS would
// lose 12 characters too.
void WriteDoorSysBeside(const std::string& path, const DropFileRecord& record) {
    WriteDoorSys(DoorSysBeside(path), record);
}
