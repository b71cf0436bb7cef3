// Tests of the piecewise text reader: the same lines as the whole-file split, for every kind of line
// end, also where a line end or the end-of-file mark falls on the edge of the reader's buffer.
#include "dos/OpenTextFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include "dos/DosFiles.h"
#include "base/WaysOut.h"
#include "TempFolder.h"

namespace {

std::vector<std::string> LinesByPieces(const std::string& name) {
    TextFile file;
    OpenTextFile(file, name);
    TextFileCloser closer{file};
    std::vector<std::string> lines;
    std::string line;
    std::string_view piece;
    bool ended = false;
    while (NextLinePiece(file, piece, ended)) {
        line += piece;
        if (ended) lines.push_back(std::exchange(line, {}));
    }
    EXPECT_EQ(line, "") << "a piece after the last line";
    return lines;
}

TEST(TextFile, GivesTheLinesOfTheWholeFileSplit) {
    TempFolder folder;
    const size_t edge = sizeof(TextFile::buffer);
    const std::string filler(edge - 1, 'x');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"CR LF, LF and CR", "one\r\ntwo\nthree\rfour\r\n"},
        {"last line without a line end", "one\r\ntwo"},
        {"empty lines", "\r\n\r\n\n\r\rx\r\n"},
        {"end-of-file mark at the end", "one\r\ntwo\r\n\x1a"},
        {"end-of-file mark inside is text", "one\x1atwo\r\n"},
        {"only the mark", "\x1a"},
        {"CR LF across the buffer's edge", filler + "\r\nnext\r\n"},
        {"CR at the edge, then a new line", filler + "\rnext"},
        {"mark at the edge with more after it", filler + "\x1a" "after\r\n"},
        {"mark at the edge and the file's end", std::string(edge, 'y') + "\x1a"},
        {"a line longer than the buffer", std::string(3 * edge + 17, 'z') + "\r\nshort\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("text.txt", c.bytes);
        EXPECT_EQ(LinesByPieces("text.txt"), SplitLines(c.bytes));
    }
}

TEST(TextFile, RewindStartsAgainAndFailuresHaveTheirNumbers) {
    TempFolder folder;
    WriteBytes("TEXT.TXT", "a\r\nb\r\n");
    TextFile file;
    OpenTextFile(file, "text.txt");  // found as DOS finds it, whatever the letter case
    TextFileCloser closer{file};
    std::string_view piece;
    bool ended = false;
    ASSERT_TRUE(NextLinePiece(file, piece, ended));
    EXPECT_EQ(piece, "a");
    RewindTextFile(file);
    ASSERT_TRUE(NextLinePiece(file, piece, ended));
    EXPECT_EQ(piece, "a");

    auto number = [](const std::string& name) {
        TextFile missing;
        try {
            OpenTextFile(missing, name);
        } catch (const DoorError& e) {
            return int(e.number);
        }
        CloseTextFile(missing);
        return 0;
    };
    EXPECT_EQ(number("nothing.txt"), 53);
    EXPECT_EQ(number("no/such/folder.txt"), 76);
    EXPECT_EQ(number(std::string("bad\0name", 8)), 64);
}

// A read that fails is the opener's to throw, with the file closed first; without an opener's throw it is
// a device I/O error. (A folder opens, and fails at its first read.)
TEST(TextFile, FailedReadIsThrownAsItsOpenerSays) {
    static int failedWith = 0;
    static std::string failedPath;
    struct Thrown {};
    auto read = [](TextFileFailure failed) {
        TextFile file;
        ReadTextFileFrom(file, open(".", O_RDONLY | O_CLOEXEC), "the folder", failed);
        std::string_view piece;
        bool ended = false;
        try {
            NextLinePiece(file, piece, ended);
        } catch (const Thrown&) {
            return file.fd == -1 ? -2 : -3;
        } catch (const DoorError& e) {
            return file.fd == -1 ? int(e.number) : -3;
        }
        return 0;
    };
    EXPECT_EQ(read([](int err, const std::string& path) {
                  failedWith = err;
                  failedPath = path;
                  throw Thrown{};
              }),
              -2);
    EXPECT_EQ(failedWith, EISDIR);
    EXPECT_EQ(failedPath, "the folder");
    EXPECT_EQ(read(nullptr), 57);
}

}  // namespace
