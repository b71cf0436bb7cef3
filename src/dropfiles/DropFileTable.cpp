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

bool IsDoorSys(const std::string& path) { return EndsWith(path, "DOOR.SYS"); }

const DropFileFormat kFormats[] = {
    {kDoorSys, IsDoorSys, ReadDoorSys, WriteDoorSys},
};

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
