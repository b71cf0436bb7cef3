// The readers and writers of the drop files: each reader sets the record's kind and fills the record from
// the file at the path, over what the record holds already (what start-up or an earlier reader put
// there); each writer rewrites the file at the path from the record. Failures throw DoorError for the
// caller's handler; a file too short to be one ends the program (or is reported, below).
#pragma once

#include <functional>
#include <string>

#include "dropfiles/DropFileRecord.h"

// DOOR.SYS: 52 lines, one value each.
void ReadDoorSys(const std::string& path, DropFileRecord& record);
void WriteDoorSys(const std::string& path, const DropFileRecord& record);

// PCBOARD.SYS: the 128-byte record, written back in place; PCBOARD.DAT and the user file read only.
void ReadPcboardSys(const std::string& path, DropFileRecord& record);
void WritePcboardSys(const std::string& path, const DropFileRecord& record);
// USERS.SYS with the PCBOARD.SYS beside it.
void ReadUsersSys(const std::string& path, DropFileRecord& record);
void WriteUsersSys(const std::string& path, const DropFileRecord& record);
// DORINFOx.DEF, the node number from the file name.
void ReadDorinfo(const std::string& path, DropFileRecord& record);
void WriteDorinfo(const std::string& path, const DropFileRecord& record);
// USERINFO.DAT, read into the record after the DOOR.SYS beside it; never written itself.
void ReadUserInfo(const std::string& path, DropFileRecord& record);
// TRIBBS.SYS.
void ReadTribbsSys(const std::string& path, DropFileRecord& record);
void WriteTribbsSys(const std::string& path, const DropFileRecord& record);
// CALLINFO.BBS.
void ReadCallinfoBbs(const std::string& path, DropFileRecord& record);
void WriteCallinfoBbs(const std::string& path, const DropFileRecord& record);
// SFDOORS.DAT.
void ReadSfdoorsDat(const std::string& path, DropFileRecord& record);
void WriteSfdoorsDat(const std::string& path, const DropFileRecord& record);
// CHAIN.TXT, read only.
void ReadChainTxt(const std::string& path, DropFileRecord& record);
// GTUSER.BBS, read only; its port and node come from two more configuration lines.
void ReadGtUserBbs(const std::string& path, DropFileRecord& record);
// DOOR32.SYS, read only; its comm type and handle name the caller's line.
void ReadDoor32Sys(const std::string& path, DropFileRecord& record);

// A drop file no caller can be served from (one too short for its format, a PCBOARD.SYS without a
// connect speed) stops start-up: its explanation goes to the notice, `stop` shows the message on the
// local screen, waits and ends the program. A reader that must go on past it (the set-up check) has the
// stops reported instead: the explanation is thrown as UnusableDropFile, and nothing is shown or waited for.
struct UnusableDropFile {
    std::string explanation;
};
void ReportDropFileStops(bool report);
[[noreturn]] void StopOnUnusableDropFile(const std::string& explanation, const std::function<void()>& stop);
