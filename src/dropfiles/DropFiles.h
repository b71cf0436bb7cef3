// The readers and writers of the drop files: each reader fills the session record from the file named by
// session.dropFilePath and sets session.dropFileKind; each writer rewrites that file from the record.
// Failures throw DoorError for the caller's handler; a file too short to be one ends the program.
#pragma once

// DOOR.SYS: 52 lines, one value each.
void ReadDoorSys();
void WriteDoorSys();
