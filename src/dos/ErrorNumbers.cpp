// The one table that turns a Linux failure (errno) into the door's error number, and the throw that
// carries it to the error trap.
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "dos/DosFiles.h"
#include "base/Text.h"
#include "dos/ErrorNumbers.h"
#include "base/WaysOut.h"

namespace {

struct ErrnoNumber {
    int err;
    DosError::Number number;
};

// ENOENT is a missing file here; told the name, a missing folder on the way makes it a missing path
// (see below).
constexpr ErrnoNumber kErrorNumbers[] = {
    {ENOENT, DosError::fileNotFound},
    {ENOTDIR, DosError::pathNotFound},  // a file stands where a folder should
    {ENOSPC, DosError::diskFull},
    {EDQUOT, DosError::diskFull},
    {EFBIG, DosError::diskFull},  // the file may grow no further: to a DOS program that is a full disk
    {EACCES, DosError::permissionDenied},
    {EPERM, DosError::permissionDenied},
    {EROFS, DosError::permissionDenied},
    {EIO, DosError::deviceIoError},
    {ENAMETOOLONG, DosError::badFileName},
    {EISDIR, DosError::pathFileAccessError},
    {EEXIST, DosError::fileAlreadyExists},
    {ENXIO, DosError::deviceUnavailable},
    {ENODEV, DosError::deviceUnavailable},
    {ETIMEDOUT, DosError::deviceTimeout},
    {ENOMEM, DosError::outOfMemory},
    // Too many open files, the door's own or the machine's: DOS's table of open files ran out, which the
    // error table has no text of its own for. Its explanation says which (ErrorNumbers.h).
    {EMFILE, DosError::outOfMemory},
    {ENFILE, DosError::outOfMemory},
    {EBADF, DosError::badFileNumber},
};
constexpr DosError::Number kOtherFailure = DosError::pathFileAccessError;

std::string failedName;
int failedErrno = 0;
unsigned failedStamp = 0;
unsigned stamps = 0;

}  // namespace

int DosErrorNumber(int err) {
    for (const ErrnoNumber& e : kErrorNumbers)
        if (e.err == err) return e.number;
    return kOtherFailure;
}

int DosErrorNumber(int err, const std::string& name) {
    if (err == ENOENT) {
        struct stat st {};
        std::string folder = FolderOf(ResolveDosName(name));
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DosError::pathNotFound;
    }
    return DosErrorNumber(err);
}

void ThrowDosError(int err) {
    failedErrno = err;
    throw DoorError{int16_t(DosErrorNumber(err)), 0};
}

void ThrowDosError(int err, const std::string& name) {
    int16_t number = int16_t(DosErrorNumber(err, name));
    failedErrno = err;
    failedName = name;
    failedStamp = NextFailureStamp();
    throw DoorError{number, 0};
}

void ThrowDosNumber(int16_t number, const std::string& name) {
    failedErrno = 0;
    failedName = name;
    failedStamp = NextFailureStamp();
    throw DoorError{number, 0};
}

const std::string& LastFailedName() { return failedName; }
int LastFailedErrno() { return failedErrno; }
unsigned LastFailedStamp() { return failedStamp; }
unsigned NextFailureStamp() { return ++stamps; }
