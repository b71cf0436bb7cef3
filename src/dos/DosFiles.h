// Stand-ins for the MS-DOS file services: DOS-style names, shared opening, whole-file rewrites that never
// leave half a file, appends that land whole or not at all, and the error numbers of failures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// A name as DOS would take it: backslashes are path separators and letter case does not matter.
// The name is tried as written first; when it is not there, each part of the path is matched without
// regard to case (the first match in sorted order when several differ only in case). A part that
// matches nothing is kept as written (so a new file gets the name as the program writes it). A name
// with a drive letter ("C:\FILES\NEW.ZIP") cannot mean anything on Linux and only has its separators
// turned. Relative names stay relative to the current directory.
std::string ResolveDosName(const std::string& name);

// The name resolved once, for a file that is locked, appended to and read under one name: as
// ResolveDosName, with symbolic links followed, except that a folder on the way that is there but cannot
// be listed is an error (a match in it cannot be ruled out), never a new file beside the old one.
std::string ResolveDosNameOnce(const std::string& name);

// open() of one of the door's files: a regular file (a link to one is fine). Anything else (a pipe, a
// device, a socket) is found without blocking and throws 75, naming it as the failed name (for the line
// on standard error); a folder throws 75 too. -1 with errno when the open itself fails.
int OpenDosFile(const std::string& path, int flags, mode_t mode = 0);

// Thrown by WithFileLock when another process holds the lock too long (it hangs), or the caller has gone
// while the lock was waited for.
struct FileLocked {
    std::string path;
};

// The one rule for "there is a file by this name": the name (taken as above) is something other than a
// folder. DOS's "if exist" and copy go by it; FileExists goes by it and also asks that the file can be
// read.
bool DosFileExists(const std::string& name);
// The quiet file test: true when the file is there (DosFileExists) and can be opened for reading; never
// asks anything. The name is taken as DOS would (its first 79 characters, letter case ignored); a folder
// is not a file.
bool FileExists(const std::string& name);


// The error number for a failed system call's errno (53 file not found, 76 path not found, 61 disk
// full, 70 permission denied, 57 device I/O error, ...; 75 for anything without a number of its own).
int DosErrorNumber(int err);
// The same, told which name failed: a missing name is 53 when its folder is there and 76 when a
// folder on the way is missing.
int DosErrorNumber(int err, const std::string& name);
// Throw DoorError{DosErrorNumber(err), 0}.
[[noreturn]] void ThrowDosError(int err);
[[noreturn]] void ThrowDosError(int err, const std::string& name);
// Throw DoorError{number, 0} for a failure with that name that no errno describes.
[[noreturn]] void ThrowDosNumber(int16_t number, const std::string& name);
// The name of the last failure thrown with a name, for the explanation of a logged failure, and when
// it came: stamps count up, shared with whoever asks for the next one (the file the door works on).
const std::string& LastFailedName();
unsigned LastFailedStamp();
unsigned NextFailureStamp();

// The whole file as bytes; a failure throws DoorError with its number. A file past 64 MiB is no file
// the door reads whole: 75.
std::string ReadWholeFile(const std::string& name);

// Split text into lines at CR LF, LF or CR; a last line without a line end still counts, and the
// end-of-file marks (character 26) at the very end are not a line: the one DOS editors leave, or the run
// that fills the rest of a file rewritten in place by a process killed before it cut the file short.
std::vector<std::string> SplitLines(const std::string& bytes);

// The lines of a text file (CR LF, LF or CR line ends).
std::vector<std::string> ReadTextLines(const std::string& name);

// Replace the whole file: written to a temporary file in the same folder and renamed over the old one,
// following a symbolic link and keeping the old file's permissions; rewritten in place when the folder
// lets no temporary file be made. A failure throws DoorError and leaves the old file as it was.
void RewriteFile(const std::string& name, const std::string& bytes);

// Append bytes with one write on a file opened for appending (created when missing). A write the disk
// cannot take whole is taken back and throws 61.
void AppendToFile(const std::string& name, const std::string& bytes);

// Run body while holding an exclusive advisory lock on the named file (created when missing), so that
// several nodes updating one shared file do not lose each other's lines. Nested use on one file is fine.
// The wait is bounded (10 s, 1 s once the line signals have come): past it, FileLocked.
void WithFileLock(const std::string& name, const std::function<void()>& body);
// Give the processes waiting for a lock their turn: one interval of their retries (they look again every
// so often rather than queueing in the kernel). Between two holds of one lock, so that the others' holds
// come between them.
void LetLockWaitersIn();

// The length of a file in bytes.
long long DosFileLength(const std::string& name);
