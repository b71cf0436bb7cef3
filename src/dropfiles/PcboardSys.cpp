// PCBOARD.SYS: PCBoard's 128-byte door record, kept whole from reading to writing so that the BBS gets
// back every byte the door does not own exactly as it wrote it; and the caller's statistics from the user
// file that PCBOARD.DAT names.
#include "dropfiles/PcboardSys.h"

#include <cstdlib>

#include "base/Text.h"
#include "base/WaysOut.h"
#include "console/SysopWait.h"
#include "console/LocalScreen.h"
#include "dos/DosFiles.h"
#include "dropfiles/BinaryFields.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"

namespace {

using S = DropFileRecord;

enum class As : uint8_t {
    kFlag,      // "-1" or " 0"
    kText,      // trimmed; written trimmed and set into the field
    kAsItIs,    // the bytes as they stand
    kGraphics,  // "Y" is colour; anything else becomes "N"
    kInteger,   // int16
    kKBytes,    // int16 K bytes in the file, bytes in the record
    kByte,
    kDigit,     // a port digit; anything else is no port
    kYymmdd,    // a date YYMMDD, taken as MM-DD-YY
};

struct PcboardField {
    size_t offset, length;
    As as;
    std::string S::*text = nullptr;
    int16_t S::*integer = nullptr;
    int32_t S::*longValue = nullptr;
    bool S::*flag = nullptr;
    bool onlyAsDropFile = false;  // beside a USERS.SYS the value comes from there, or stays in the record
};

constexpr PcboardField Text(size_t offset, size_t length, As as, std::string S::*field, bool onlyAsDropFile = false) {
    return {.offset = offset, .length = length, .as = as, .text = field, .onlyAsDropFile = onlyAsDropFile};
}
constexpr PcboardField Integer(size_t offset, size_t length, As as, int16_t S::*field, bool onlyAsDropFile = false) {
    return {.offset = offset, .length = length, .as = as, .integer = field, .onlyAsDropFile = onlyAsDropFile};
}
constexpr PcboardField Long(size_t offset, size_t length, As as, int32_t S::*field, bool onlyAsDropFile = false) {
    return {.offset = offset, .length = length, .as = as, .longValue = field, .onlyAsDropFile = onlyAsDropFile};
}
constexpr PcboardField Flag(size_t offset, bool S::*field) {
    return {.offset = offset, .length = 2, .as = As::kFlag, .flag = field};
}

constexpr size_t kPcbSysSize = 128;
constexpr size_t kSpeedOffset = 18, kSpeedLength = 5;

// PCBOARD.SYS as read, after the connect speed (bytes 18-22), which decides whether there is a session.
const PcboardField kPcbSysRead[] = {
    Flag(0, &S::localDisplay),
    Flag(2, &S::printerOn),
    Flag(4, &S::pageBell),
    Flag(6, &S::callerAlarm),
    Text(8, 1, As::kText, &S::sysopFlag),
    Flag(9, &S::errorCorrected),
    Text(11, 1, As::kGraphics, &S::graphicsMode),
    Text(12, 1, As::kAsItIs, &S::nodeChatStatus),
    Integer(23, 2, As::kInteger, &S::userRecord),
    Text(25, 15, As::kText, &S::firstName),
    Integer(52, 2, As::kInteger, &S::logonMinute),
    Text(56, 5, As::kAsItIs, &S::logonTime),
    Long(63, 2, As::kKBytes, &S::bytesAllowed),
    Text(80, 4, As::kAsItIs, &S::languageExt, true),
    Text(84, 25, As::kText, &S::fullName, true),
    Integer(109, 2, As::kInteger, &S::minutesGiven),
    Integer(111, 1, As::kByte, &S::node),
    Integer(125, 1, As::kDigit, &S::commPort),
};

// The bytes the door owns; all others go back as they came.
const PcboardField kPcbSysWritten[] = {
    Flag(0, &S::localDisplay),
    Flag(2, &S::printerOn),
    Flag(4, &S::pageBell),
    Flag(6, &S::callerAlarm),
    Integer(109, 2, As::kInteger, &S::minutesLeft),
    Long(63, 2, As::kKBytes, &S::bytesAllowed),
    Integer(54, 2, As::kInteger, &S::minutesUsed),
    Text(11, 1, As::kText, &S::graphicsMode),
    Text(8, 1, As::kText, &S::sysopFlag),
    Text(12, 1, As::kText, &S::nodeChatStatus),
    Text(80, 4, As::kText, &S::languageExt, true),
};

constexpr size_t kUserRecordSize = 400;
constexpr int kDatLines = 90, kUserFileLine = 29;

// The caller's record in the user file; beside a USERS.SYS only the date of the last call is taken.
const PcboardField kUserRecordRead[] = {
    Text(87, 6, As::kYymmdd, &S::lastCallDate),
    Long(107, 1, As::kByte, &S::securityLevel, true),
    Integer(108, 2, As::kInteger, &S::timesOn, true),
    Long(111, 2, As::kInteger, &S::uploads, true),
    Long(113, 2, As::kInteger, &S::downloads, true),
};

void Store(const PcboardField& f, int32_t value, DropFileRecord& record) {
    StoreNumber(record, f.integer, f.longValue, value);
}
int32_t Stored(const PcboardField& f, const DropFileRecord& record) {
    return StoredNumber(record, f.integer, f.longValue);
}

void TakeField(const PcboardField& f, RecordView image, DropFileRecord& record) {
    std::string text = TextAt(image, f.offset, f.length);
    switch (f.as) {
        case As::kFlag: record.*f.flag = FlagAt(image, f.offset); break;
        case As::kText: record.*f.text = Trim(text); break;
        case As::kAsItIs: record.*f.text = text; break;
        case As::kGraphics:
            record.*f.text = text == "Y" ? "Y" : "N";
            record.colorOn = text == "Y";
            break;
        case As::kInteger: Store(f, Int16At(image, f.offset), record); break;
        case As::kKBytes: Store(f, int32_t(Int16At(image, f.offset)) * 1024, record); break;
        case As::kByte: Store(f, image[f.offset], record); break;
        case As::kDigit: Store(f, IsDigit(text[0]) ? text[0] - '0' : 0, record); break;
        case As::kYymmdd: {
            std::string date = Trim(text);
            record.*f.text = MidText(date, 3, 2) + "-" + RightText(date, 2) + "-" + LeftText(date, 2);
            break;
        }
    }
}

void SetField(const PcboardField& f, const DropFileRecord& record, RecordBytes image) {
    switch (f.as) {
        case As::kFlag: PutFlag(image, f.offset, record.*f.flag); break;
        case As::kText: SetInto(image, f.offset, f.length, Trim(record.*f.text)); break;
        case As::kInteger: PutInt16(image, f.offset, int16_t(Stored(f, record))); break;
        // Integer division, as the BBS counts whole K bytes.
        case As::kKBytes: PutInt16(image, f.offset, IntegerOf(double(Stored(f, record) / 1024))); break;
        default: break;  // read-only forms
    }
}

void TakeFields(std::span<const PcboardField> fields, RecordView image, PcboardUse use, DropFileRecord& record) {
    for (const PcboardField& f : fields)
        if (use == PcboardUse::kDropFile || !f.onlyAsDropFile) TakeField(f, image, record);
}

[[noreturn]] void StopOnShortFile(const std::string& message, int seconds) {
    StopOnUnusableDropFile(message + ": it is shorter than a PCBOARD.SYS; check what the BBS writes there; nothing was done",
                           [&] {
                               LocalBell();
                               LocalWrite(message + "\r\n");
                               LocalRefresh();
                               WaitSeconds(seconds);
                           });
}

std::string PcboardDatPath(const std::string& pcbSysPath) {
    const char* named = getenv("PCBDAT");
    if (named && *named) return named;
    std::string path = Trim(pcbSysPath);
    return LeftText(path, int(path.size()) - 3) + "DAT";
}

void ReadUserRecord(const std::string& pcbSysPath, PcboardUse use, DropFileRecord& record) {
    std::vector<std::string> lines = ReadTextLines(PcboardDatPath(pcbSysPath));
    LineAt(lines, kDatLines);  // a PCBOARD.DAT that ends sooner is a read past its end
    std::string user = ReadRecord(LineAt(lines, kUserFileLine), kUserRecordSize, record.userRecord);
    // A record number the user file does not reach names nobody: the PCBOARD.DAT points to another
    // file than the one the BBS used.
    if (user.size() < kUserRecordSize) throw DoorError{DosError::inputPastEnd};
    TakeFields(kUserRecordRead, RecordView(reinterpret_cast<const uint8_t*>(user.data()), user.size()), use, record);
}

}  // namespace

void ReadPcboardFiles(const std::string& pcbSysPath, PcboardUse use, DropFileRecord& record) {
    std::string bytes = ReadRecord(pcbSysPath, kPcbSysSize, 1);
    if (bytes.size() < kPcbSysSize) {
        if (use == PcboardUse::kDropFile) StopOnShortFile("Error reading " + pcbSysPath, 2);
        StopOnShortFile("Error reading PCBOARD.SYS", 4);
    }
    std::copy(bytes.begin(), bytes.end(), record.pcbSysRecord.begin());
    RecordView image = record.pcbSysRecord;

    record.connectSpeed = Upper(Trim(TextAt(image, kSpeedOffset, kSpeedLength)));
    // A record without a connect speed has no caller to serve: the program ends without a word.
    if (record.connectSpeed.empty())
        StopOnUnusableDropFile(pcbSysPath + " names no connect speed, so there is no caller to serve; nothing was done",
                               [] {});
    TakeFields(kPcbSysRead, image, use, record);
    ReadUserRecord(pcbSysPath, use, record);
}

PcboardImage PcboardSysImage(const DropFileRecord& record, PcboardUse use) {
    PcboardImage image = record.pcbSysRecord;
    for (const PcboardField& f : kPcbSysWritten)
        if (use == PcboardUse::kDropFile || !f.onlyAsDropFile) SetField(f, record, image);
    return image;
}

void ReadPcboardSys(const std::string& path, DropFileRecord& record) {
    record.kind = kPcboardSys;
    ReadPcboardFiles(path, PcboardUse::kDropFile, record);
}

void WritePcboardSys(const std::string& path, const DropFileRecord& record) {
    WriteFirstRecord(path, PcboardSysImage(record, PcboardUse::kDropFile));
}
