// DOS-style file services on Linux: names matched without regard to case, whole-file reads, rewrites
// through a temporary file and a rename, single-write appends, advisory locks shared by all nodes, and
// the quiet file test.
#include "dos/DosFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Text.h"
#include "base/Monotonic.h"
#include "serial/LineSignals.h"
#include "base/WaysOut.h"

namespace {

constexpr char kEndOfFileMark = 26;
constexpr int kMaxLinkHops = 40;
// The number the door gives a name that stands for something other than a file (a folder, a pipe, a
// device): "Path/File access error".
constexpr int16_t kNotAFile = DosError::pathFileAccessError;
// Files read whole (drop files, the configuration, a caller record, the caller list) are kilobytes; one
// this large is no such file.
constexpr off_t kWholeFileLimit = off_t(64) << 20;
// Another node holds a lock for the few milliseconds of one line and one bulletin. One held much longer
// belongs to a process that hangs; after a hang-up only a moment is left before the BBS kills the door.
constexpr int kLockWaitMs = 10000;
constexpr int kLockWaitAfterHangUpMs = 1000;
constexpr int kLockRetryMs = 20;
// The longest name a DOS file call takes.
constexpr size_t kLongestDosName = 79;

std::string BaseOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasDriveLetter(const std::string& name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// DOS folds only the ASCII letters; the other CP437 bytes must match exactly.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The entry of folder that matches part without regard to case; "" when none does. Strict: a folder that
// is there but cannot be listed throws, since a match in it cannot be ruled out.
std::string MatchInFolder(const std::string& folder, const std::string& part, bool strict) {
    DIR* dir;
    do dir = opendir(folder.c_str());
    while (!dir && errno == EINTR);
    if (!dir) {
        if (strict && errno != ENOENT && errno != ENOTDIR) ThrowDosError(errno, folder);
        return "";
    }
    std::vector<std::string> matches;
    while (dirent* entry = readdir(dir))
        if (SameIgnoringCase(entry->d_name, part)) matches.push_back(entry->d_name);
    closedir(dir);
    if (matches.empty()) return "";
    return *std::min_element(matches.begin(), matches.end());
}

// A name that the system could take another way (an embedded zero byte would cut it short) or no
// name at all is a bad file name, never some other file.
std::string CheckedName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) throw DoorError{DosError::badFileName};
    return ResolveDosName(name);
}

// Follow symbolic links to the file they name, also when it does not exist yet, so that a rewrite
// replaces the target and the link stays a link.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0) ThrowDosError(errno, path);
        std::string next(target, size_t(length));
        path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
    }
    ThrowDosError(ELOOP, path);
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do fd = open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

[[noreturn]] void NotAFile(int fd, const std::string& path) {
    if (fd >= 0) close(fd);
    ThrowDosNumber(kNotAFile, path);
}

// A non-blocking open for writing of a pipe nobody reads fails with ENXIO: it is a pipe all the same.
void RefuseUnreadPipe(const std::string& path) {
    struct stat st {};
    if (errno == ENXIO && stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) NotAFile(-1, path);
    errno = ENXIO;
}

// 0, or the errno of the failure.
int WriteAll(int fd, const std::string& bytes, off_t offset = -1) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = offset < 0 ? write(fd, bytes.data() + done, bytes.size() - done)
                               : pwrite(fd, bytes.data() + done, bytes.size() - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += size_t(n);
    }
    return 0;
}

[[noreturn]] void CloseAndThrow(int fd, int err, const std::string& path) {
    close(fd);
    ThrowDosError(err, path);
}

// Waits up to ms for an exclusive lock on fd; false when it was not had in time. A line signal (the
// caller has gone) shortens what is left of the wait, so the door still reaches its end in time.
int64_t MonotonicMs() { return MonotonicNs() / 1000000; }

bool LockWithin(int fd, int ms) {
    int64_t deadline = MonotonicMs() + ms;
    bool signalled = false;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        int64_t now = MonotonicMs();
        if (!signalled && LineSignals::Received() != 0) {
            signalled = true;
            deadline = std::min(deadline, now + kLockWaitAfterHangUpMs);
        }
        if (now >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        poll(nullptr, 0, int(std::min<int64_t>(kLockRetryMs, deadline - now)));
    }
}

// Where the folder takes no new file, the file itself is overwritten, so that a process killed at any
// step leaves the old text or the new one, never the one's lines followed by the other's:
// - room for a longer text is taken first without changing the file's length, so that a full disk still
//   leaves the old contents whole, and a kill leaves no empty room behind them;
// - a shorter text is written with end-of-file marks up to the old length, so that the old tail goes in
//   the same write; the file is cut to the new length after it, and killed before the cut it reads as
//   the new text (marks at the end are no line, to the door and to DOS);
// - that is one write, which a kill cannot split for a file within one page (a drop file, the notice, a
//   caller record); only a longer file (a bulletin of many callers) can be left part new by a kill during
//   the write itself.
void RewriteInPlace(int fd, const std::string& path, const std::string& bytes) {
    struct stat st {};
    if (fstat(fd, &st) != 0) CloseAndThrow(fd, errno, path);
    const off_t length = off_t(bytes.size());
    if (length > st.st_size) {
        int err = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0 ? 0 : errno;
        if (err != 0 && err != EOPNOTSUPP && err != ENOSYS && err != EINVAL) CloseAndThrow(fd, err, path);
    }
    const bool shorter = length < st.st_size;
    std::string image = bytes;
    if (shorter) image.append(size_t(st.st_size - length), kEndOfFileMark);
    if (int err = WriteAll(fd, image, 0)) CloseAndThrow(fd, err, path);
    if (shorter && ftruncate(fd, length) != 0) CloseAndThrow(fd, errno, path);
    if (fsync(fd) != 0) CloseAndThrow(fd, errno, path);
    if (close(fd) != 0) ThrowDosError(errno, path);
}

// A new file beside path, with a name no other writer can be using; -1 with errno on failure.
int CreateTemporary(const std::string& path, mode_t mode, std::string& temporary) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = FolderOf(path) + "/." + BaseOf(path).substr(0, 100) + "." + std::to_string(getpid()) + "." +
                    std::to_string(++counter) + std::to_string(MonotonicNs() % 1000) + ".tmp";
        int fd = OpenRetrying(temporary, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// A process killed in the middle of a rewrite leaves its temporary file behind. Those of path whose
// writer is gone are removed; a live writer's (another node's rewrite under way) stay.
void RemoveLeftoverTemporaries(const std::string& path) {
    const std::string prefix = "." + BaseOf(path).substr(0, 100) + ".";
    DIR* dir = opendir(FolderOf(path).c_str());
    if (!dir) return;
    std::vector<std::string> gone;
    while (dirent* entry = readdir(dir)) {
        std::string entryName = entry->d_name;
        if (!entryName.starts_with(prefix) || !entryName.ends_with(".tmp")) continue;
        std::string middle = entryName.substr(prefix.size(), entryName.size() - prefix.size() - 4);
        size_t dot = middle.find('.');
        if (dot == std::string::npos || !AllDigits(middle.substr(0, dot)) || !AllDigits(middle.substr(dot + 1)) ||
            dot > 9)
            continue;
        pid_t writer = pid_t(std::stol(middle.substr(0, dot)));
        if (writer > 0 && writer != getpid() && kill(writer, 0) != 0 && errno == ESRCH) gone.push_back(entryName);
    }
    closedir(dir);
    for (const std::string& leftover : gone) unlink((FolderOf(path) + "/" + leftover).c_str());
}

// The files this process holds a lock on, so that an append or a nested lock inside WithFileLock
// does not wait for itself.
struct HeldLock {
    dev_t dev;
    ino_t ino;
};
std::vector<HeldLock> heldLocks;

bool HeldHere(const struct stat& st) {
    return std::any_of(heldLocks.begin(), heldLocks.end(),
                       [&](const HeldLock& h) { return h.dev == st.st_dev && h.ino == st.st_ino; });
}

// A write the disk took only in part is cut off again, unless another writer has appended after it
// (its line must not go with ours).
void TakeBackShortAppend(int fd, ssize_t written) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return;
    bool lockHere = !HeldHere(st);
    if (lockHere && !LockWithin(fd, kLockWaitMs)) return;
    off_t end = lseek(fd, 0, SEEK_CUR);
    if (end >= written && fstat(fd, &st) == 0 && st.st_size == end) (void)ftruncate(fd, end - written);
    if (lockHere) flock(fd, LOCK_UN);
}

std::string Resolve(const std::string& name, bool strict) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || HasDriveLetter(path) || Exists(path)) return path;

    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    std::string resolved = path[0] == '/' ? "/" : "";
    bool matching = true;  // once a part matches nothing, nothing below it can exist
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        if (matching && part != "." && part != ".." && !Exists(resolved + part)) {
            std::string match = MatchInFolder(resolved.empty() ? "." : resolved, part, strict);
            if (match.empty())
                matching = false;
            else
                part = match;
        }
        resolved += part;
        if (i + 1 < parts.size()) resolved += '/';
    }
    if (path.back() == '/' && resolved.back() != '/') resolved += '/';
    return resolved;
}

}  // namespace

std::string ResolveDosName(const std::string& name) { return Resolve(name, false); }

std::string ResolveDosNameOnce(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) throw DoorError{DosError::badFileName, 0};
    return FollowLinks(Resolve(name, true));
}

int OpenDosFile(const std::string& path, int flags, mode_t mode) {
    // Non-blocking, so that a named pipe nobody writes to, or a device that waits for carrier, is found
    // at once instead of holding the door in open().
    int fd = OpenRetrying(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0 && errno == ENXIO) RefuseUnreadPipe(path);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) CloseAndThrow(fd, errno, path);
    if (S_ISDIR(st.st_mode)) CloseAndThrow(fd, EISDIR, path);
    if (!S_ISREG(st.st_mode)) NotAFile(fd, path);
    if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool DosFileExists(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    struct stat st {};
    return stat(ResolveDosName(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& name) {
    std::string dosName = name.substr(0, std::min(name.find('\0'), kLongestDosName));
    if (!DosFileExists(dosName)) return false;
    // The file is there by the one rule; this test also asks that it can be read. Non-blocking, so that
    // a named pipe with no writer answers at once instead of hanging the door.
    int fd = open(ResolveDosName(dosName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::string ReadWholeFile(const std::string& name) {
    std::string path = CheckedName(name);
    int fd = OpenDosFile(path, O_RDONLY);
    if (fd < 0) ThrowDosError(errno, path);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CloseAndThrow(fd, errno, path);
        if (n == 0) break;
        bytes.append(buffer, size_t(n));
        if (off_t(bytes.size()) > kWholeFileLimit) NotAFile(fd, path);
    }
    close(fd);
    return bytes;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == kEndOfFileMark) --end;
    std::vector<std::string> lines;
    std::string line;
    bool pending = false;
    for (size_t i = 0; i < end; ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < end && bytes[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
            pending = false;
        } else {
            line += c;
            pending = true;
        }
    }
    if (pending) lines.push_back(line);
    return lines;
}

std::vector<std::string> ReadTextLines(const std::string& name) { return SplitLines(ReadWholeFile(name)); }

void RewriteFile(const std::string& name, const std::string& bytes) {
    std::string path = FollowLinks(CheckedName(name));
    struct stat old {};
    bool exists = stat(path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) ThrowDosError(EISDIR, path);
    if (exists && !S_ISREG(old.st_mode)) NotAFile(-1, path);
    RemoveLeftoverTemporaries(path);

    std::string temporary;
    int fd = CreateTemporary(path, exists ? 0600 : 0666, temporary);
    if (fd < 0) {
        int err = errno;
        if (exists && (err == EACCES || err == EPERM || err == EROFS)) {
            int inPlace = OpenDosFile(path, O_WRONLY);
            if (inPlace >= 0) {
                RewriteInPlace(inPlace, path, bytes);
                return;
            }
        }
        ThrowDosError(err, path);
    }

    int err = 0;
    if (exists) {
        // Owner first: a change of owner clears set-id bits that the mode then puts back.
        if (geteuid() == 0) (void)fchown(fd, old.st_uid, old.st_gid);
        if (fchmod(fd, old.st_mode & 07777) != 0) err = errno;
    }
    if (!err) err = WriteAll(fd, bytes);
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (!err && rename(temporary.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        unlink(temporary.c_str());
        ThrowDosError(err, path);
    }
    // The rename itself must survive a crash too.
    int folder = OpenRetrying(FolderOf(path), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        (void)fsync(folder);
        close(folder);
    }
}

void AppendToFile(const std::string& name, const std::string& bytes) {
    std::string path = CheckedName(name);
    // A character device (the error log sent to /dev/null) takes a line at once; a pipe may not.
    int fd = OpenRetrying(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0 && errno == ENXIO) RefuseUnreadPipe(path);
    if (fd < 0) ThrowDosError(errno, path);
    struct stat st {};
    if (fstat(fd, &st) != 0) CloseAndThrow(fd, errno, path);
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) NotAFile(fd, path);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!bytes.empty()) {
        ssize_t n;
        do n = write(fd, bytes.data(), bytes.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) CloseAndThrow(fd, errno, path);
        if (size_t(n) < bytes.size()) {
            TakeBackShortAppend(fd, n);
            CloseAndThrow(fd, ENOSPC, path);
        }
    }
    if (close(fd) != 0) ThrowDosError(errno, path);
}

void WithFileLock(const std::string& name, const std::function<void()>& body) {
    std::string path = FollowLinks(CheckedName(name));
    for (;;) {
        int fd = OpenDosFile(path, O_RDWR | O_CREAT, 0666);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) {
            // A file that is not there in a folder that takes no new one: the refusal is the failure.
            int refused = errno;
            fd = OpenDosFile(path, O_RDONLY);
            if (fd < 0 && errno == ENOENT) errno = refused;
        }
        if (fd < 0) ThrowDosError(errno, path);
        struct stat locked {};
        if (fstat(fd, &locked) != 0) CloseAndThrow(fd, errno, path);
        if (HeldHere(locked)) {
            close(fd);
            body();
            return;
        }
        if (!LockWithin(fd, kLockWaitMs)) {
            if (errno != EWOULDBLOCK) CloseAndThrow(fd, errno, path);
            close(fd);
            throw FileLocked{path};
        }
        // A rewrite by the holder we waited for may have put a new file in the old one's place; the
        // lock must be on the file that the name stands for now.
        struct stat now {};
        if (stat(path.c_str(), &now) != 0 || now.st_dev != locked.st_dev || now.st_ino != locked.st_ino) {
            close(fd);
            continue;
        }
        struct Release {
            int fd;
            ~Release() {
                heldLocks.pop_back();
                close(fd);
            }
        };
        heldLocks.push_back({locked.st_dev, locked.st_ino});
        Release release{fd};
        body();
        return;
    }
}

void LetLockWaitersIn() { poll(nullptr, 0, kLockRetryMs); }

long long DosFileLength(const std::string& name) {
    std::string path = CheckedName(name);
    int fd = OpenDosFile(path, O_RDONLY);
    if (fd < 0) ThrowDosError(errno, path);
    struct stat st {};
    if (fstat(fd, &st) != 0) CloseAndThrow(fd, errno, path);
    close(fd);
    return st.st_size;
}
