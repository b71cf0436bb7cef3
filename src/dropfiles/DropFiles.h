// The readers and writers of the drop files: each reader fills the session record from the file named by
// session.dropFilePath and sets session.dropFileKind; each writer rewrites that file from the record.
// Failures throw DoorError for the caller's handler; a file too short to be one ends the program.
#pragma once

// DOOR.SYS: 52 lines, one value each.
void ReadDoorSys();
void WriteDoorSys();

// PCBOARD.SYS: the 128-byte record, written back in place; PCBOARD.DAT and the user file read only.
void ReadPcboardSys();
void WritePcboardSys();
// USERS.SYS with the PCBOARD.SYS beside it.
void ReadUsersSys();
void WriteUsersSys();
// DORINFOx.DEF, the node number from the file name.
void ReadDorinfo();
void WriteDorinfo();
// USERINFO.DAT, read after the DOOR.SYS beside it; never written itself.
void ReadUserInfo();
// TRIBBS.SYS.
void ReadTribbsSys();
void WriteTribbsSys();
// CALLINFO.BBS.
void ReadCallinfoBbs();
void WriteCallinfoBbs();
// SFDOORS.DAT.
void ReadSfdoorsDat();
void WriteSfdoorsDat();
// CHAIN.TXT, read only.
void ReadChainTxt();
// GTUSER.BBS, read only; its port and node come from two more configuration lines.
void ReadGtUserBbs();
// DOOR32.SYS, read only; its comm type and handle name the caller's line.
void ReadDoor32Sys();
