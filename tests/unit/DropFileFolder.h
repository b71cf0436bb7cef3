// A scratch folder holding one text drop file, for the tests of the short drop-file formats: the file is
// written by the BBS's name in lower case and configured in upper case, as start-up leaves the path.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "console/LocalScreen.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"
#include "terminal/StatusLine.h"

inline std::string Joined(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + end;
    return bytes;
}

// The lines with line n (counted from 1) replaced; lines are added when n lies beyond them.
inline std::vector<std::string> With(std::vector<std::string> lines, int n, const std::string& text) {
    if (lines.size() < size_t(n)) lines.resize(size_t(n));
    lines[size_t(n) - 1] = text;
    return lines;
}

// Every byte value in order, over and over: controls, NUL, CP437 graphics, CR and LF at odd places.
inline std::string BinaryJunk(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += char(i & 0xFF);
    return bytes;
}

class DropFileFolder : public ::testing::Test {
  protected:
    // The name the BBS gave the file, in lower case.
    explicit DropFileFolder(std::string name) : name(std::move(name)) {}

    void SetUp() override {
        ResetSession();
        ResetLocalScreen();
        std::string pattern = (std::filesystem::temp_directory_path() / "dropfile.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        UseName(name);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        ResetSession();
    }
    // A fresh session reading the file under another name.
    void UseName(const std::string& lowerName) {
        ResetSession();
        file = dir / lowerName;
        std::string upper = lowerName;
        for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
        session.dropFilePath = (dir / upper).string();
    }
    void Put(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    void PutLines(const std::vector<std::string>& lines, const std::string& end = "\r\n") { Put(Joined(lines, end)); }
    std::string Get() const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Line n (counted from 1) of the file as it is now, split at CR LF; "<none>" past its end.
    std::string CrLfLine(int n) const {
        std::string bytes = Get();
        size_t from = 0;
        for (int i = 1; i < n; ++i) {
            from = bytes.find("\r\n", from);
            if (from == std::string::npos) return "<none>";
            from += 2;
        }
        size_t end = bytes.find("\r\n", from);
        return end == std::string::npos ? "<none>" : bytes.substr(from, end - from);
    }
    // The time bookkeeping of the status line as the door leaves a session it started at 10:30, put
    // into the record as the session's end does: the fake clock says 10:44.
    static void LeaveAfterFourteenMinutes() {
        session.time.startMinute = 10 * 60 + 30;
        StatusLine(2);
        PutTimeInRecord();
    }
    // The DoorError number the reader or writer throws on the session's drop file, or 0 when it returns.
    template <typename Record>
    static int ErrorOf(void (*operation)(const std::string& path, Record& record)) {
        try {
            operation(session.dropFilePath, session.dropFile);
        } catch (const DoorError& e) {
            return e.number;
        }
        return 0;
    }

    FakeClockScope clock;
    std::string name;
    std::filesystem::path dir, file;
};
