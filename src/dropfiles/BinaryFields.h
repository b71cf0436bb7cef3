// The field forms of PCBoard's binary files (little-endian integers, "-1"/" 0" flag texts, blank-padded
// and cleaned texts) and the record access they need: one record read, one record image written in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "dropfiles/DropFileRecord.h"

using RecordBytes = std::span<uint8_t>;
using RecordView = std::span<const uint8_t>;

int16_t Int16At(RecordView record, size_t offset);
int32_t Int32At(RecordView record, size_t offset);
void PutInt16(RecordBytes record, size_t offset, int16_t value);
void PutInt32(RecordBytes record, size_t offset, int32_t value);

// The record's number a binary field is read into and written from: the 16-bit field where the table
// names one, else the 32-bit field. Into a 16-bit field a value goes with only its low 16 bits.
void StoreNumber(DropFileRecord& record, int16_t DropFileRecord::*integer, int32_t DropFileRecord::*longValue,
                 int32_t value);
int32_t StoredNumber(const DropFileRecord& record, int16_t DropFileRecord::*integer,
                     int32_t DropFileRecord::*longValue);

// The bytes as they stand.
std::string TextAt(RecordView record, size_t offset, size_t length);
// Zero bytes turned into blanks, then trimmed: the name fields are zero-filled behind the name.
std::string CleanedTextAt(RecordView record, size_t offset, size_t length);
// The text from the left, cut to length, the rest of the field blanks.
void SetInto(RecordBytes record, size_t offset, size_t length, const std::string& text);

// On for exactly "-1", else off; written as "-1" or " 0".
bool FlagAt(RecordView record, size_t offset);
void PutFlag(RecordBytes record, size_t offset, bool flag);

// Record n (counted from 1) of a file of records of this size, as far as the file has it: fewer bytes
// (none at all past the end) when the file ends first. A missing file or path throws its DoorError;
// a record number below 1 is error 63.
std::string ReadRecord(const std::string& name, size_t recordSize, long recordNumber);

// The record image written over record 1 of the file, which is not truncated: every byte behind the
// record stays as it was. A file that is gone by now is made again.
void WriteFirstRecord(const std::string& name, RecordView image);
