// USERS.SYS: PCBoard's record of the caller's account for doors, read with the PCBOARD.SYS beside it and
// written back with it. Its first 258 bytes are kept whole, so the bytes the door does not own go back
// as they came.
#include <algorithm>
#include <array>

#include "base/Clock.h"
#include "base/WaysOut.h"
#include "dropfiles/BinaryFields.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/PcboardSys.h"
#include "dropfiles/TextFields.h"

namespace {

using S = DropFileRecord;

enum class As : uint8_t {
    kOne,         // written as the value 1
    kCleaned,     // zero bytes as blanks, trimmed
    kEndTime,     // the clock at the end, HH:MM and a blank
    kChar,
    kInteger,     // int16; a long keeps only its low 16 bits on the way back
    kByte,
    kLong,        // int32
    kElapsed,     // int16; the sysop's time changes are added on the way back
    kWordToLong,  // int16 read, written sign-extended to int32
};

enum Way : uint8_t { kRead = 1, kWrite = 2, kBoth = 3 };

struct UsersSysField {
    size_t offset;
    As as;
    Way way;
    std::string S::*text = nullptr;
    int16_t S::*integer = nullptr;
    int32_t S::*longValue = nullptr;
};

constexpr UsersSysField Text(size_t offset, As as, Way way, std::string S::*field) { return {offset, as, way, field}; }
constexpr UsersSysField Integer(size_t offset, As as, Way way, int16_t S::*field) {
    return {offset, as, way, nullptr, field};
}
constexpr UsersSysField Long(size_t offset, As as, Way way, int32_t S::*field) {
    return {offset, as, way, nullptr, nullptr, field};
}

constexpr size_t kUsersSysSize = 258;
constexpr size_t kNameLength = 26, kTimeLength = 6;

const UsersSysField kUsersSysFields[] = {
    {39, As::kOne, kWrite},
    Text(40, As::kCleaned, kRead, &S::fullName),
    {134, As::kEndTime, kWrite},
    Text(141, As::kChar, kBoth, &S::protocol),
    Long(145, As::kInteger, kBoth, &S::securityLevel),
    Integer(147, As::kInteger, kRead, &S::timesOn),
    Integer(149, As::kByte, kBoth, &S::pageLength),
    Long(150, As::kInteger, kBoth, &S::uploads),
    Long(152, As::kInteger, kBoth, &S::downloads),
    Long(154, As::kLong, kBoth, &S::usersSysLong154),
    Integer(220, As::kElapsed, kBoth, &S::elapsedToday),
    Integer(226, As::kInteger, kBoth, &S::usersSysWord226),
    Long(228, As::kLong, kBoth, &S::usersSysLong228),
    Long(232, As::kLong, kBoth, &S::usersSysLong232),
    Integer(236, As::kByte, kBoth, &S::usersSysByte236),
    Integer(250, As::kWordToLong, kBoth, &S::usersSysWord250),
    Integer(254, As::kWordToLong, kBoth, &S::messagesLeft),
};

void Store(const UsersSysField& f, int32_t value, DropFileRecord& record) {
    StoreNumber(record, f.integer, f.longValue, value);
}
int32_t Stored(const UsersSysField& f, const DropFileRecord& record) {
    return StoredNumber(record, f.integer, f.longValue);
}

void TakeField(const UsersSysField& f, RecordView image, DropFileRecord& record) {
    switch (f.as) {
        case As::kCleaned: record.*f.text = CleanedTextAt(image, f.offset, kNameLength); break;
        case As::kChar: record.*f.text = TextAt(image, f.offset, 1); break;
        case As::kInteger:
        case As::kElapsed:
        case As::kWordToLong: Store(f, Int16At(image, f.offset), record); break;
        case As::kByte: Store(f, image[f.offset], record); break;
        case As::kLong: Store(f, Int32At(image, f.offset), record); break;
        case As::kOne:
        case As::kEndTime: break;
    }
}

void SetField(const UsersSysField& f, const DropFileRecord& record, RecordBytes image) {
    switch (f.as) {
        case As::kOne: image[f.offset] = 1; break;
        case As::kEndTime: SetInto(image, f.offset, kTimeLength, ClockHoursMinutes()); break;
        case As::kChar: SetInto(image, f.offset, 1, record.*f.text); break;
        case As::kInteger: PutInt16(image, f.offset, int16_t(Stored(f, record))); break;
        case As::kByte: image[f.offset] = uint8_t(Stored(f, record)); break;
        case As::kLong: PutInt32(image, f.offset, Stored(f, record)); break;
        // The minutes spent in the door are PCBoard's to add; only the sysop's changes are the door's.
        case As::kElapsed:
            PutInt16(image, f.offset, IntegerOf(double(Stored(f, record)) + record.timeAdjust));
            break;
        case As::kWordToLong: PutInt32(image, f.offset, Stored(f, record)); break;
        case As::kCleaned: break;
    }
}

std::string PcboardSysBeside(const std::string& usersSysPath) {
    return LeftText(usersSysPath, int(usersSysPath.size()) - 9) + "PCBOARD.SYS";
}

}  // namespace

void ReadUsersSys(const std::string& path, DropFileRecord& record) {
    record.kind = kUsersSys;
    ReadPcboardFiles(PcboardSysBeside(path), PcboardUse::kBesideUsersSys, record);
    // A shorter file supplies what it has; the bytes it lacks count as zero and are written in full later.
    std::string bytes = ReadRecord(path, kUsersSysSize, 1);
    record.usersSysRecord.fill(0);
    std::copy(bytes.begin(), bytes.end(), record.usersSysRecord.begin());
    for (const UsersSysField& f : kUsersSysFields)
        if (f.way & kRead) TakeField(f, record.usersSysRecord, record);
}

void WriteUsersSys(const std::string& path, const DropFileRecord& record) {
    // Both images are made before either file is touched, so a value that does not fit changes neither.
    PcboardImage pcbSys = PcboardSysImage(record, PcboardUse::kBesideUsersSys);
    std::array<uint8_t, kUsersSysSize> usersSys = record.usersSysRecord;
    for (const UsersSysField& f : kUsersSysFields)
        if (f.way & kWrite) SetField(f, record, usersSys);
    WriteFirstRecord(PcboardSysBeside(path), pcbSys);
    WriteFirstRecord(path, usersSys);
}
