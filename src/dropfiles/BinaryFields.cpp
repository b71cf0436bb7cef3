// The binary field forms of the PCBoard files, and reading and writing one record of them in place.
#include "dropfiles/BinaryFields.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "dos/DosFiles.h"
#include "dropfiles/TextFields.h"
#include "base/WaysOut.h"

namespace {


// A name the system would take another way (an embedded zero byte cuts it short) is no file at all.
std::string CheckedPath(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) throw DoorError{DosError::badFileName};
    return ResolveDosName(name);
}

// Gives back an open descriptor or throws the numbered failure, so callers need no check of their
// own. The 0666 counts only when flags hold O_CREAT, and the umask still narrows it.
int OpenRetrying(const std::string& path, int flags) {
    int fd = OpenDosFile(path, flags, 0666);
    if (fd < 0) ThrowDosError(errno, path);
    return fd;
}

// The errno comes in by value, so a close that changes errno cannot alter the failure reported.
[[noreturn]] void CloseAndThrow(int fd, int err, const std::string& path) {
    close(fd);
    ThrowDosError(err, path);
}

}  // namespace

// A non-null integer member wins and takes just the low 16 bits of value; longValue is used, and
// must be set, only when integer is null.
void StoreNumber(DropFileRecord& record, int16_t DropFileRecord::*integer, int32_t DropFileRecord::*longValue,
                 int32_t value) {
    if (integer)
        record.*integer = int16_t(value);
    else
        record.*longValue = value;
}

int32_t StoredNumber(const DropFileRecord& record, int16_t DropFileRecord::*integer,
                     int32_t DropFileRecord::*longValue) {
    return integer ? record.*integer : record.*longValue;
}

// Low byte first: bytes FE FF make 0xFFFE, which is -2. The caller keeps offset + 1 inside the
// record.
int16_t Int16At(RecordView record, size_t offset) { return int16_t(record[offset] | record[offset + 1] << 8); }

int32_t Int32At(RecordView record, size_t offset) {
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never
    // shifts into a signed int's sign bit.
    return int32_t(uint32_t(record[offset]) | uint32_t(record[offset + 1]) << 8 | uint32_t(record[offset + 2]) << 16 |
                   uint32_t(record[offset + 3]) << 24);
}

void PutInt16(RecordBytes record, size_t offset, int16_t value) {
    record[offset] = uint8_t(uint16_t(value));
    record[offset + 1] = uint8_t(uint16_t(value) >> 8);
}

void PutInt32(RecordBytes record, size_t offset, int32_t value) {
    for (size_t i = 0; i < 4; ++i) record[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
}

std::string TextAt(RecordView record, size_t offset, size_t length) {
    return std::string(reinterpret_cast<const char*>(record.data() + offset), length);
}

// Zero bytes turn into blanks first, so that a field padded with zeros is trimmed like one padded
// with blanks.
std::string CleanedTextAt(RecordView record, size_t offset, size_t length) {
    std::string text = TextAt(record, offset, length);
    for (char& c : text)
        if (c == '\0') c = ' ';
    return Trim(text);
}

// Fills the whole field, leaving nothing of an older, longer value: with length 5, "ABC" gets two
// blanks and "ABCDEF" is cut to "ABCDE".
void SetInto(RecordBytes record, size_t offset, size_t length, const std::string& text) {
    for (size_t i = 0; i < length; ++i) record[offset + i] = i < text.size() ? uint8_t(text[i]) : uint8_t(' ');
}

// Anything but exactly "-1" counts as false, blanks included.
bool FlagAt(RecordView record, size_t offset) { return TextAt(record, offset, 2) == "-1"; }

void PutFlag(RecordBytes record, size_t offset, bool flag) { SetInto(record, offset, 2, flag ? "-1" : " 0"); }

// Returns fewer than recordSize bytes when the file ends inside the record, and an empty string
// when it ends before it; callers must check the size.
std::string ReadRecord(const std::string& name, size_t recordSize, long recordNumber) {
    std::string path = CheckedPath(name);
    int fd = OpenRetrying(path, O_RDONLY);
    if (recordNumber < 1) {
        close(fd);
        throw DoorError{DosError::badRecordNumber};
    }
    std::string record(recordSize, '\0');
    // Records count from 1: record 3 of 128 bytes starts at byte 256.
    off_t start = off_t(recordNumber - 1) * off_t(recordSize);
    size_t got = 0;
    while (got < recordSize) {
        ssize_t n = pread(fd, record.data() + got, recordSize - got, start + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CloseAndThrow(fd, errno, path);
        if (n == 0) break;
        got += size_t(n);
    }
    close(fd);
    record.resize(got);
    return record;
}

void WriteFirstRecord(const std::string& name, RecordView image) {
    std::string path = CheckedPath(name);
    // Opened without O_TRUNC, so whatever follows the first record stays as it was.
    int fd = OpenRetrying(path, O_WRONLY | O_CREAT);
    size_t done = 0;
    while (done < image.size()) {
        ssize_t n = pwrite(fd, image.data() + done, image.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CloseAndThrow(fd, errno, path);
        // A write that takes nothing would repeat forever; it is reported as a full disk.
        if (n == 0) CloseAndThrow(fd, ENOSPC, path);
        done += size_t(n);
    }
    // The BBS takes its values back from this file: a crash of the machine right after we exit must not
    // lose them.
    if (fsync(fd) != 0 && errno != EINVAL) CloseAndThrow(fd, errno, path);
    if (close(fd) != 0) ThrowDosError(errno, path);
}
