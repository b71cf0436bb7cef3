// Text files read a buffer at a time, their lines handed out in pieces.
#include "dos/TextFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ByteRuns.h"
#include "dos/DosFiles.h"
#include "base/WaysOut.h"

namespace {

constexpr char kEndOfFileMark = 26;

[[noreturn]] void Fail(TextFile& file, int err) {
    CloseTextFile(file);
    ThrowDosError(err, file.path);
}

// Reads the next buffer; false at the end of the file. An end-of-file mark that ends a read is held
// back until the next read says whether the file goes on after it.
bool Refill(TextFile& file) {
    if (file.atEnd) return false;
    size_t from = 0;
    if (file.heldMark) {
        file.buffer[0] = kEndOfFileMark;
        from = 1;
    }
    ssize_t n;
    do n = read(file.fd, file.buffer + from, sizeof file.buffer - from);
    while (n < 0 && errno == EINTR);
    if (n < 0) Fail(file, errno);
    file.at = 0;
    if (n == 0) {
        file.atEnd = true;
        file.heldMark = false;  // the mark was the file's last byte
        file.length = 0;
        return false;
    }
    file.length = from + size_t(n);
    file.heldMark = file.buffer[file.length - 1] == kEndOfFileMark;
    if (file.heldMark) --file.length;
    return true;
}

}  // namespace

void OpenTextFile(TextFile& file, const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) throw DoorError{DosError::badFileName};
    file.path = ResolveDosName(name);
    // Regular files only: a pipe or a device in a text file's place is refused without waiting on it.
    file.fd = OpenDosFile(file.path, O_RDONLY);
    if (file.fd < 0) ThrowDosError(errno, file.path);
    RewindTextFile(file);
}

void RewindTextFile(TextFile& file) {
    if (lseek(file.fd, 0, SEEK_SET) < 0 && errno != ESPIPE) Fail(file, errno);
    file.at = file.length = 0;
    file.atEnd = file.heldMark = file.skipLineFeed = file.lineStarted = false;
}

bool NextLinePiece(TextFile& file, std::string_view& piece, bool& ended) {
    for (;;) {
        if (file.at == file.length && !Refill(file)) {
            // A last line without a line end still counts.
            ended = file.lineStarted;
            file.lineStarted = false;
            piece = {};
            return ended;
        }
        if (file.skipLineFeed) {
            file.skipLineFeed = false;
            if (file.buffer[file.at] == '\n') {
                ++file.at;
                continue;
            }
        }
        const char* begin = file.buffer + file.at;
        const char* end = file.buffer + file.length;
        // A line ends at its first CR or LF (CR LF is one end: the LF is skipped below).
        const char* stop = file.buffer + LineEndAt(file.buffer, file.at, file.length);
        piece = std::string_view(begin, size_t(stop - begin));
        file.at += piece.size();
        ended = stop < end;
        if (ended) {
            file.skipLineFeed = *stop == '\r';
            ++file.at;
            file.lineStarted = false;
            return true;
        }
        if (piece.empty()) continue;
        file.lineStarted = true;
        return true;
    }
}

void CloseTextFile(TextFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}
