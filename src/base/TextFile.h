// A text file read a piece at a time, so that showing a file costs the same memory whatever its size:
// the pieces of each line as they stand in a buffer, and where each line ends (CR LF, LF or CR, as
// SplitLines takes them, with one end-of-file mark at the very end not a line).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a failed read does with its errno and the file's path: the opener's throw (the DOS file services
// throw it with its error number). The file is closed first.
using TextFileFailure = void (*)(int err, const std::string& path);

struct TextFile {
    int fd = -1;
    std::string path;
    TextFileFailure failed = nullptr;
    char buffer[65536];
    size_t at = 0, length = 0;  // the unread part of buffer
    bool atEnd = false;         // the file has no more bytes
    bool heldMark = false;      // an end-of-file mark closed the last read: it is text only if more follows
    bool skipLineFeed = false;  // a CR ended the last line: an LF right after it belongs to that line end
    bool lineStarted = false;   // the current line has bytes
};

// The file read from this descriptor, which it owns from now on (OpenTextFile in dos/OpenTextFile.h
// opens one by its DOS name); from its first byte. A failure to go there is one as `failed` says.
void ReadTextFileFrom(TextFile& file, int fd, const std::string& path, TextFileFailure failed);
// The next piece of the current line; `ended` is set when the piece completes its line (a last line
// without a line end is completed by the end of the file). False at the end of the file. The piece
// stays valid until the next call. A failed read is one as `failed` says.
bool NextLinePiece(TextFile& file, std::string_view& piece, bool& ended);
// Back to the first byte; a failure as `failed` says.
void RewindTextFile(TextFile& file);
void CloseTextFile(TextFile& file);

// Closes the file however the block that opened it is left.
struct TextFileCloser {
    TextFile& file;
    ~TextFileCloser() { CloseTextFile(file); }
};
