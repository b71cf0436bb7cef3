// The PCBOARD.SYS steps that a USERS.SYS session runs too: the 128-byte record, PCBOARD.DAT and the
// caller's record in the PCBoard user file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dropfiles/DropFileRecord.h"

// Where the PCBOARD.SYS record is read from decides what it supplies: beside a USERS.SYS, the caller's
// name, language and account numbers come from the USERS.SYS instead.
enum class PcboardUse { kDropFile, kBesideUsersSys };

// Reads the PCBOARD.SYS at the path into the record's pcbSysRecord and fields, then the caller's record of
// the user file that PCBOARD.DAT names. A file shorter than its record stops the program with a message
// on the local screen, a blank connect speed without one; every other failure throws its DoorError.
void ReadPcboardFiles(const std::string& pcbSysPath, PcboardUse use, DropFileRecord& record);

// The record's pcbSysRecord with the door's fields set into it, to be written back. Throws DoorError 6
// for a value the file cannot hold.
using PcboardImage = std::array<uint8_t, 128>;
PcboardImage PcboardSysImage(const DropFileRecord& record, PcboardUse use);
