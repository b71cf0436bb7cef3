// The one table that turns a Linux failure (errno) into the door's error number, and the throw that
// carries it to the error trap.
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "dos/DosFiles.h"
#include "session/Endings.h"

namespace {

struct ErrnoNumber {
    int err;
    int number;
};

// ENOENT is 53 here; told the name, a missing folder on the way makes it 76 (see below).
constexpr ErrnoNumber kErrorNumbers[] = {
    {ENOENT, 53},       // File not found
    {ENOTDIR, 76},      // Path not found: a file stands where a folder should
    {ENOSPC, 61},       // Disk Full
    {EDQUOT, 61},       //
    {EFBIG, 61},        // the file may grow no further: to a DOS program that is a full disk
    {EACCES, 70},       // Permission denied
    {EPERM, 70},        //
    {EROFS, 70},        //
    {EIO, 57},          // Device I/O Error
    {ENAMETOOLONG, 64}, // Bad file name
    {EISDIR, 75},       // Path/File access error
    {EEXIST, 58},       // File Already Exists
    {ENXIO, 68},        // Device unavailable
    {ENODEV, 68},       //
    {ETIMEDOUT, 24},    // Device Timeout
    {ENOMEM, 7},        // Out of Memory
    {EBADF, 52},        // Bad File Number
};
constexpr int kOtherFailure = 75;

std::string failedName;
unsigned failedStamp = 0;
unsigned stamps = 0;

std::string FolderOf(const std::string& name) {
    size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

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
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 76;
    }
    return DosErrorNumber(err);
}

void ThrowDosError(int err) { throw DoorError{int16_t(DosErrorNumber(err)), 0}; }

void ThrowDosError(int err, const std::string& name) {
    int16_t number = int16_t(DosErrorNumber(err, name));
    failedName = name;
    failedStamp = NextFailureStamp();
    throw DoorError{number, 0};
}

const std::string& LastFailedName() { return failedName; }
unsigned LastFailedStamp() { return failedStamp; }
unsigned NextFailureStamp() { return ++stamps; }
