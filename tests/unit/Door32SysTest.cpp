// DOOR32.SYS read into the session record for each comm type, never written back, and its failure paths.
#include <gtest/gtest.h>

#include "DropFileFolder.h"
#include "SessionFields.h"
#include "console/LocalScreen.h"
#include "dropfiles/DropFileTable.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"

namespace {

// A DOOR32.SYS as a BBS writes it for a telnet caller on descriptor 7, with the trailing blanks some
// packages leave.
const std::vector<std::string> kFixture = {
    "2",                     // 1 comm type
    "7",                     // 2 handle
    "38400",                 // 3 baud
    "Fenwold BBS 1.04 ",     // 4 software
    "42",                    // 5 user record
    "Edna Mae Pruske ",      // 6 real name
    "Bramble",               // 7 alias
    "110",                   // 8 level
    "59",                    // 9 minutes left
    "1",                     // 10 emulation
    "3",                     // 11 node
};

class Door32 : public DropFileFolder {
  protected:
    Door32() : DropFileFolder("door32.sys") {}
};

// The whole fixture is read once with DOS line ends and once with bare line feeds, and both must
// give the same record.
TEST_F(Door32, ReadsEveryLineAndTheValuesTheFileLacks) {
    for (const char* end : {"\r\n", "\n"}) {
        UseName("door32.sys");
        PutLines(kFixture, end);
        ReadDoor32Sys(session.dropFilePath, session.dropFile);
        // Trailing blanks are dropped from the real name, which is then split at its first blank:
        // "Edna" and "Mae Pruske". The single baud line fills both speeds. The logon time and last
        // call date have no line in the file, so the reader has to supply them.
        ExpectFields<std::string>({
            {&DropFileRecord::fullName, "fullName", "Edna Mae Pruske"},
            {&DropFileRecord::firstName, "firstName", "Edna"},
            {&DropFileRecord::lastName, "lastName", "Mae Pruske"},
            {&DropFileRecord::alias, "alias", "Bramble"},
            {&DropFileRecord::connectSpeed, "connectSpeed", "38400"},
            {&DropFileRecord::portSpeed, "portSpeed", "38400"},
            {&DropFileRecord::logonTime, "logonTime", "10:44"},
            {&DropFileRecord::lastCallDate, "lastCallDate", "01-01-80"},
        });
        // The logon minute is the logon time counted from midnight: 10 * 60 + 44 = 644. The port
        // and the number of calls aren't in the file either and come out as 1.
        ExpectFields<int16_t>({
            {&DropFileRecord::door32CommType, "door32CommType", 2},
            {&DropFileRecord::userRecord, "userRecord", 42},
            {&DropFileRecord::minutesGiven, "minutesGiven", 59},
            {&DropFileRecord::node, "node", 3},
            {&DropFileRecord::commPort, "commPort", 1},
            {&DropFileRecord::logonMinute, "logonMinute", 644},
            {&DropFileRecord::timesOn, "timesOn", 1},
        });

        ExpectFields<bool>({
            {&DropFileRecord::ansiOn, "ansiOn", true},
            {&DropFileRecord::colorOn, "colorOn", true},
            {&DropFileRecord::localDisplay, "localDisplay", true},
        });
        EXPECT_EQ(session.dropFile.kind, 11);
        EXPECT_EQ(session.dropFile.door32Handle, 7);
        EXPECT_EQ(session.dropFile.securityLevel, 110);
    }
}

TEST_F(Door32, CommTypeEmulationAndNodeCases) {
    // With replaces one line, counted from 1 as in the fixture's notes. A local caller's speed
    // becomes the word LOCAL instead of 0, and blanks around a speed are dropped. Only emulation 0
    // turns ANSI off; 1 to 4 leave it on. A node of 0 and a missing node line both give node 1.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int16_t commType;
        const char* connectSpeed;
        bool ansi;
        int16_t node;
    } cases[] = {
        {"local", With(With(kFixture, 1, "0"), 3, "0"), 0, "LOCAL", true, 3},
        {"serial", With(With(kFixture, 1, "1"), 3, " 19200 "), 1, "19200", true, 3},
        {"telnet, ASCII", With(kFixture, 10, "0"), 2, "38400", false, 3},
        {"Avatar speaks ANSI", With(kFixture, 10, "2"), 2, "38400", true, 3},
        {"RIP", With(kFixture, 10, "3"), 2, "38400", true, 3},
        {"Max Graphics", With(kFixture, 10, "4"), 2, "38400", true, 3},
        {"a 5-digit node", With(kFixture, 11, "12345"), 2, "38400", true, 12345},
        {"node 0 is node 1", With(kFixture, 11, "0"), 2, "38400", true, 1},
        {"a 10-line file: node 1", std::vector<std::string>(kFixture.begin(), kFixture.begin() + 10), 2, "38400", true,
         1},
    };
    for (const Case& c : cases) {
        UseName("door32.sys");
        PutLines(c.lines);
        // A failed read stops the test here, so the checks below don't compare fields of a
        // half-filled record.
        ASSERT_EQ(ErrorOf(ReadDoor32Sys), 0) << c.what;
        EXPECT_EQ(session.dropFile.door32CommType, c.commType) << c.what;
        EXPECT_EQ(session.dropFile.connectSpeed, c.connectSpeed) << c.what;
        EXPECT_EQ(session.dropFile.portSpeed, c.connectSpeed) << c.what;
        EXPECT_EQ(session.dropFile.ansiOn, c.ansi) << c.what;
        // Colour has no line of its own and follows ANSI in each case.
        EXPECT_EQ(session.dropFile.colorOn, c.ansi) << c.what;
        EXPECT_EQ(session.dropFile.node, c.node) << c.what;
    }
}

TEST_F(Door32, TheTableKnowsItByItsNameInAnyCaseAndWritesNothingBack) {
    // The name is found after either kind of path separator, and in capitals although the fixture
    // writes it in small letters.
    for (const char* path : {"/BBS/NODE1/DOOR32.SYS", "C:\\BBS\\DOOR32.SYS"}) {
        const DropFileFormat* format = FindDropFileFormat(path);
        // The format is dereferenced in the next checks, so a null one has to end the test first.
        ASSERT_NE(format, nullptr) << path;
        EXPECT_EQ(format->kind, kDoor32Sys) << path;
        // A null writer is how the table marks a format that is only read.
        EXPECT_EQ(format->write, nullptr) << path;
    }
    // DOOR.SYS keeps its own reader.
    EXPECT_EQ(FindDropFileFormat("/BBS/DOOR.SYS")->kind, kDoorSys);
    // Looking the format up by its kind has to lead to the same reader as looking it up by file
    // name.
    EXPECT_EQ(DropFileFormatOfKind(kDoor32Sys)->read, ReadDoor32Sys);
}

TEST_F(Door32, NumbersTooLargeAndMissingFilesAreRunTimeErrors) {
    // Node, minutes and user record must fit 16 bits, so 32767 is read and 32768 gives error 6.
    // Level and handle have room for 32 bits and fail at 2147483648, one more than the largest
    // signed value.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int error;
    } cases[] = {
        {"node 32768", With(kFixture, 11, "32768"), 6},
        {"minutes 40000", With(kFixture, 9, "40000"), 6},
        {"record 99999", With(kFixture, 5, "99999"), 6},
        {"level 2147483648", With(kFixture, 8, "2147483648"), 6},
        {"handle 2147483648", With(kFixture, 2, "2147483648"), 6},
        {"node 32767 fits", With(kFixture, 11, "32767"), 0},
    };
    for (const Case& c : cases) {
        UseName("door32.sys");
        PutLines(c.lines);
        EXPECT_EQ(ErrorOf(ReadDoor32Sys), c.error) << c.what;
        // The file must hold the same bytes after the read, whether it failed or not.
        EXPECT_EQ(Get(), Joined(c.lines)) << c.what;
    }
    // With the file gone the error is 53 rather than 6, so a caller can tell a missing file from a
    // bad number. The record's kind still reads 11 after that failure.
    std::filesystem::remove(file);
    EXPECT_EQ(ErrorOf(ReadDoor32Sys), 53);
    EXPECT_EQ(session.dropFile.kind, 11);
}

}  // namespace
