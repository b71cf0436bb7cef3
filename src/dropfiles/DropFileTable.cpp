// The formats in the order their path tests are tried: the first match wins, so "XDOOR.SYS" is a DOOR.SYS
// and a DORINFO name of any node number is a DORINFOx.DEF.
#include "dropfiles/DropFileTable.h"

#include "dropfiles/DropFiles.h"
#include "session/DoorSession.h"

namespace {

bool EndsWith(const std::string& path, const char* ending) {
    std::string e = ending;
    return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
}

std::string Last(const std::string& path, size_t n) { return path.size() > n ? path.substr(path.size() - n) : path; }

const DropFileFormat kFormats[] = {
    {kPcboardSys, "PCBOARD.SYS", [](const std::string& p) { return EndsWith(p, "PCBOARD.SYS"); },
     ReadPcboardSys, WritePcboardSys},
    {kUsersSys, "USERS.SYS", [](const std::string& p) { return EndsWith(p, "USERS.SYS"); },
     ReadUsersSys, WriteUsersSys},
    {kDoorSys, "DOOR.SYS", [](const std::string& p) { return EndsWith(p, "DOOR.SYS"); }, ReadDoorSys, WriteDoorSys},
    {kCallinfoBbs, "CALLINFO.BBS", [](const std::string& p) { return EndsWith(p, "CALLINFO.BBS"); },
     ReadCallinfoBbs, WriteCallinfoBbs},
    {kChainTxt, "CHAIN.TXT", [](const std::string& p) { return EndsWith(p, "CHAIN.TXT"); }, ReadChainTxt, nullptr},
    {kDorinfoDef, "DORINFOx.DEF", [](const std::string& p) { return Last(p, 12).find("DORINFO") != std::string::npos; },
     ReadDorinfo, WriteDorinfo},
    {kSfdoorsDat, "SFDOORS.DAT", [](const std::string& p) { return EndsWith(p, "SFDOORS.DAT"); },
     ReadSfdoorsDat, WriteSfdoorsDat},
    {kUserinfoDat, "USERINFO.DAT", [](const std::string& p) { return EndsWith(p, "USERINFO.DAT"); },
     ReadUserInfo, WriteDoorSys, true},
    {kGtuserBbs, "GTUSER.BBS", [](const std::string& p) { return EndsWith(p, "GTUSER.BBS"); },
     ReadGtUserBbs, nullptr, false, true},
    {kTribbsSys, "TRIBBS.SYS", [](const std::string& p) { return EndsWith(p, "TRIBBS.SYS"); },
     ReadTribbsSys, WriteTribbsSys},
    {kDoor32Sys, "DOOR32.SYS", [](const std::string& p) { return EndsWith(p, "DOOR32.SYS"); }, ReadDoor32Sys, nullptr},
};

// The session's drop file is the DOOR.SYS beside it while body runs, and the named file again after.
template <class Body>
void OnDoorSysBeside(Body body) {
    session.savedDropFilePath = session.dropFilePath;
    session.dropFilePath = DoorSysBeside(session.savedDropFilePath);
    body();
    session.dropFilePath = session.savedDropFilePath;
}


}  // namespace

const DropFileFormat* FindDropFileFormat(const std::string& path) {
    for (const DropFileFormat& f : kFormats)
        if (f.matches(path)) return &f;
    return nullptr;
}

const DropFileFormat* DropFileFormatOfKind(int kind) {
    for (const DropFileFormat& f : kFormats)
        if (f.kind == kind) return &f;
    return nullptr;
}

std::string DoorSysBeside(const std::string& path) {
    return (path.size() >= 12 ? path.substr(0, path.size() - 12) : std::string()) + "DOOR.SYS";
}

void ReadDoorSysBeside() { OnDoorSysBeside(ReadDoorSys); }

void WriteDoorSysBeside() { OnDoorSysBeside(WriteDoorSys); }
