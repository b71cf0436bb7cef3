// Text files read a buffer at a time, their lines handed out in pieces.
#include "base/TextFile.h"

#include <unistd.h>

#include <cerrno>

#include "base/ByteRuns.h"
#include "base/WaysOut.h"

namespace {

constexpr char kEndOfFileMark = 26;

// The opener's failure; a file read without one fails as a device's input and output would.
[[noreturn]] void Fail(TextFile& file, int err) {
    CloseTextFile(file);
    if (file.failed) file.failed(err, file.path);
    throw DoorError{DosError::deviceIoError};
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

void ReadTextFileFrom(TextFile& file, int fd, const std::string& path, TextFileFailure failed) {
    file.fd = fd;
    file.path = path;
    file.failed = failed;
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
