// A drop file too short to be one, format by format: a bell and "Error reading <path>" on the local
// screen (light red where the format colours it), the format's wait, the program's end with code 0, the
// record's kind set, nothing sent to the caller and no file touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "DropFileFolder.h"
#include "PcboardFixture.h"
#include "TestLine.h"
#include "dropfiles/DropFiles.h"
#include "session/DoorSession.h"

namespace {

class ShortDropFile : public DropFileFolder {
  protected:
    ShortDropFile() : DropFileFolder("door.sys") {}

    void WriteFile(const std::string& lowerName, const std::string& bytes) const {
        std::ofstream(dir / lowerName, std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& lowerName) const {
        std::ifstream in(dir / lowerName, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

using Files = std::vector<std::pair<std::string, std::string>>;

TEST_F(ShortDropFile, StopsWithTheFormatsMessageAndWaitAndTouchesNothing) {
    struct Case {
        const char* configured;  // the file the configuration names, in lower case
        Files files;             // the files on disk, the short one among them
        void (*read)(const std::string& path, DropFileRecord& record);
        DropFileKind kind;
        const char* message;  // nullptr: "Error reading " and the configured path
        uint8_t attr;         // of the message's first cell
        int64_t waitFrom, waitBefore;  // the wait in milliseconds, from and below
    } cases[] = {
        {"door.sys", {{"door.sys", "COM1:\r\n1920"}}, ReadDoorSys, kDoorSys, nullptr, 0x07, 2900, 3100},
        {"door32.sys", {{"door32.sys", "2\r\n7\r\n384"}}, ReadDoor32Sys, kDoor32Sys, nullptr, 0x0C, 0, 1},
        {"tribbs.sys", {{"tribbs.sys", "1042\r\nEDNA "}}, ReadTribbsSys, kTribbsSys, nullptr, 0x0C, 2900, 3100},
        {"dorinfo3.def", {{"dorinfo3.def", "FENWOLD\r\nCO"}}, ReadDorinfo, kDorinfoDef, nullptr, 0x0C, 0, 1},
        {"callinfo.bbs", {{"callinfo.bbs", "EDNA\r\n4\r\nHO"}}, ReadCallinfoBbs, kCallinfoBbs, nullptr, 0x0C, 2900,
         3100},
        // PCBOARD.SYS counts as short below its 128-byte record.
        {"pcboard.sys", {{"pcboard.sys", PcboardSysLayout().bytes.substr(0, 100)}}, ReadPcboardSys, kPcboardSys,
         nullptr, 0x07, 1900, 2900},
        // Beside a USERS.SYS the message names PCBOARD.SYS alone, and the wait is longer.
        {"users.sys",
         {{"pcboard.sys", PcboardSysLayout().bytes.substr(0, 127)}, {"users.sys", std::string(258, 'U')}},
         ReadUsersSys, kUsersSys, "Error reading PCBOARD.SYS", 0x07, 3900, 4900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        UseName(c.configured);
        ResetLocalScreen();
        for (const auto& [name, bytes] : c.files) WriteFile(name, bytes);
        TestLine line;
        int64_t before = clock.clock.MonotonicMs();
        try {
            c.read(session.dropFilePath, session.dropFile);
            ADD_FAILURE() << "no stop";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.code, 0);
        }
        std::string message = c.message ? c.message : "Error reading " + session.dropFilePath;
        EXPECT_EQ(LocalRowText(1), message + std::string(80 - message.size(), ' '));
        EXPECT_EQ(LocalScreenNow().cells[0][0].attr, c.attr);
        EXPECT_EQ(LocalScreenNow().row, 2);
        int64_t waited = clock.clock.MonotonicMs() - before;
        EXPECT_GE(waited, c.waitFrom);
        EXPECT_LT(waited, c.waitBefore);
        EXPECT_EQ(session.dropFile.kind, c.kind);
        EXPECT_EQ(line.Received(), "");
        for (const auto& [name, bytes] : c.files) EXPECT_EQ(ReadFile(name), bytes) << name;
        for (const auto& [name, bytes] : c.files) std::filesystem::remove(dir / name);
    }
}

}  // namespace
