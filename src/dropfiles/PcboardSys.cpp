// PCBOARD.SYS: PCBoard's 128-byte door record, kept whole from reading to writing so that the BBS gets
// back every byte the door does not own exactly as it wrote it; and the caller's statistics from the user
// file that PCBOARD.DAT names.
#include "dropfiles/PcboardSys.h"

#include <cstdlib>

#include "base/WaysOut.h"
#include "console/ConsoleHelpers.h"
#include "console/LocalScreen.h"
#include "dos/DosFiles.h"
#include "dropfiles/BinaryFields.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"
#include "errors/Notice.h"
#include "session/DoorSession.h"

namespace {

using S = DoorSession;

enum class As : uint8_t {
    kFlag,      // "-1" or " 0"
    kFlagOne,   // "-1" gives 1: errorCorrected is 1 for yes in this format
    kText,      // trimmed; written trimmed and set into the field
    kAsItIs,    // the bytes as they stand
    kGraphics,  // "Y" is colour; anything else becomes "N"
    kInteger,   // int16
    kKBytes,    // int16 K bytes in the file, bytes in the session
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
    bool onlyAsDropFile = false;  // beside a USERS.SYS the value comes from there, or stays in the record
};

constexpr PcboardField Text(size_t offset, size_t length, As as, std::string S::*field, bool onlyAsDropFile = false) {
    return {offset, length, as, field, nullptr, nullptr, onlyAsDropFile};
}
constexpr PcboardField Integer(size_t offset, size_t length, As as, int16_t S::*field, bool onlyAsDropFile = false) {
    return {offset, length, as, nullptr, field, nullptr, onlyAsDropFile};
}
constexpr PcboardField Long(size_t offset, size_t length, As as, int32_t S::*field, bool onlyAsDropFile = false) {
    return {offset, length, as, nullptr, nullptr, field, onlyAsDropFile};
}

constexpr size_t kPcbSysSize = 128;
constexpr size_t kSpeedOffset = 18, kSpeedLength = 5;

// PCBOARD.SYS as read, after the connect speed (bytes 18-22), which decides whether there is a session.
const PcboardField kPcbSysRead[] = {
    Integer(0, 2, As::kFlag, &S::localDisplay),
    Integer(2, 2, As::kFlag, &S::printerOn),
    Integer(4, 2, As::kFlag, &S::pageBell),
    Integer(6, 2, As::kFlag, &S::callerAlarm),
    Text(8, 1, As::kText, &S::sysopFlag),
    Integer(9, 2, As::kFlagOne, &S::errorCorrected),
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
    Integer(0, 2, As::kFlag, &S::localDisplay),
    Integer(2, 2, As::kFlag, &S::printerOn),
    Integer(4, 2, As::kFlag, &S::pageBell),
    Integer(6, 2, As::kFlag, &S::callerAlarm),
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

void Store(const PcboardField& f, int32_t value) { StoreNumber(f.integer, f.longValue, value); }
int32_t Stored(const PcboardField& f) { return StoredNumber(f.integer, f.longValue); }

void TakeField(const PcboardField& f, RecordView record) {
    std::string text = TextAt(record, f.offset, f.length);
    switch (f.as) {
        case As::kFlag: Store(f, FlagAt(record, f.offset)); break;
        case As::kFlagOne: Store(f, FlagAt(record, f.offset) == -1 ? 1 : 0); break;
        case As::kText: session.*f.text = Trim(text); break;
        case As::kAsItIs: session.*f.text = text; break;
        case As::kGraphics:
            session.*f.text = text == "Y" ? "Y" : "N";
            session.colorOn = text == "Y" ? -1 : 0;
            break;
        case As::kInteger: Store(f, Int16At(record, f.offset)); break;
        case As::kKBytes: Store(f, int32_t(Int16At(record, f.offset)) * 1024); break;
        case As::kByte: Store(f, record[f.offset]); break;
        case As::kDigit: Store(f, text[0] >= '0' && text[0] <= '9' ? text[0] - '0' : 0); break;
        case As::kYymmdd: {
            std::string date = Trim(text);
            session.*f.text = MidText(date, 3, 2) + "-" + RightText(date, 2) + "-" + LeftText(date, 2);
            break;
        }
    }
}

void SetField(const PcboardField& f, RecordBytes record) {
    switch (f.as) {
        case As::kFlag: PutFlag(record, f.offset, int16_t(Stored(f))); break;
        case As::kText: SetInto(record, f.offset, f.length, Trim(session.*f.text)); break;
        case As::kInteger: PutInt16(record, f.offset, int16_t(Stored(f))); break;
        // Integer division, as the BBS counts whole K bytes.
        case As::kKBytes: PutInt16(record, f.offset, IntegerOf(double(Stored(f) / 1024))); break;
        default: break;  // read-only forms
    }
}

void TakeFields(std::span<const PcboardField> fields, RecordView record, PcboardUse use) {
    for (const PcboardField& f : fields)
        if (use == PcboardUse::kDropFile || !f.onlyAsDropFile) TakeField(f, record);
}

[[noreturn]] void StopOnShortFile(const std::string& message, int seconds) {
    Notice(message + ": it is shorter than a PCBOARD.SYS; check what the BBS writes there; nothing was done");
    LocalBell();
    LocalWrite(message + "\r\n");
    LocalRefresh();
    WaitSeconds(seconds);
    throw ProgramExit{0};
}

std::string PcboardDatPath(const std::string& pcbSysPath) {
    const char* named = getenv("PCBDAT");
    if (named && *named) return named;
    std::string path = Trim(pcbSysPath);
    return LeftText(path, int(path.size()) - 3) + "DAT";
}

void ReadUserRecord(const std::string& pcbSysPath, PcboardUse use) {
    std::vector<std::string> lines = ReadTextLines(PcboardDatPath(pcbSysPath));
    LineAt(lines, kDatLines);  // a PCBOARD.DAT that ends sooner is a read past its end
    std::string record = ReadRecord(LineAt(lines, kUserFileLine), kUserRecordSize, session.userRecord);
    // A record number the user file does not reach names nobody: the PCBOARD.DAT points to another
    // file than the one the BBS used.
    if (record.size() < kUserRecordSize) throw DoorError{DosError::inputPastEnd};
    TakeFields(kUserRecordRead, RecordView(reinterpret_cast<const uint8_t*>(record.data()), record.size()), use);
}

}  // namespace

void ReadPcboardFiles(const std::string& pcbSysPath, PcboardUse use) {
    std::string bytes = ReadRecord(pcbSysPath, kPcbSysSize, 1);
    if (bytes.size() < kPcbSysSize) {
        if (use == PcboardUse::kDropFile) StopOnShortFile("Error reading " + pcbSysPath, 2);
        StopOnShortFile("Error reading PCBOARD.SYS", 4);
    }
    std::copy(bytes.begin(), bytes.end(), session.pcbSysRecord.begin());
    RecordView record = session.pcbSysRecord;

    session.connectSpeed = Upper(Trim(TextAt(record, kSpeedOffset, kSpeedLength)));
    // A record without a connect speed has no caller to serve: the program ends without a word.
    if (session.connectSpeed.empty()) {
        Notice(pcbSysPath + " names no connect speed, so there is no caller to serve; nothing was done");
        throw ProgramExit{0};
    }
    TakeFields(kPcbSysRead, record, use);
    ReadUserRecord(pcbSysPath, use);
}

void SetPcboardFields(PcboardUse use) {
    for (const PcboardField& f : kPcbSysWritten)
        if (use == PcboardUse::kDropFile || !f.onlyAsDropFile) SetField(f, session.pcbSysRecord);
}

void ReadPcboardSys() {
    session.dropFileKind = kPcboardSys;
    ReadPcboardFiles(session.dropFilePath, PcboardUse::kDropFile);
}

void WritePcboardSys() {
    SetPcboardFields(PcboardUse::kDropFile);
    WriteFirstRecord(session.dropFilePath, session.pcbSysRecord);
}
