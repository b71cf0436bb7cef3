// USERS.SYS with the PCBOARD.SYS beside it: the caller's account read from USERS.SYS, the session
// values from PCBOARD.SYS, both written back in place with only the door's bytes changed.
#include <gtest/gtest.h>

#include <cstdio>

#include "PcboardFixture.h"
#include "base/Keys.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "terminal/StatusLine.h"
#include "terminal/SysopKeys.h"

namespace {

// Builds expected bytes from numbers, so zero bytes and values above 127 can be written plainly. A
// string literal would stop at the first zero.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += char(v);
    return bytes;
}

// The caller's account: a name zero-filled behind it, level 120, 348 calls, 25 minutes used today.
Layout UsersSysLayout() {
    // The record is 258 bytes long and offsets count from 0. The name takes 26 bytes from offset
    // 40, 13 letters and 13 zeros, and reading must stop at the first zero.
    Layout r(258, 40);
    return r.Byte(39, 0).Text(40, std::string("EDNA M PRUSKE") + std::string(13, '\0')).Text(134, "09:15 ")
        .Text(141, "Z").Int16(145, 120).Int16(147, 348).Byte(149, 23).Int16(150, 18).Int16(152, 2211)
        .Int32(154, 123456789).Int16(220, 25).Int16(226, -7).Int32(228, -2).Int32(232, 70000).Byte(236, 0xE9)
        .Int16(250, -3).Int16(254, 12);
}

// Follows the 258 bytes the door knows. It must still be there after a write, which shows that the
// file is changed in place and not cut off.
const std::string kTail = "the rest of PCBoard's USERS.SYS";

// The base fixture supplies the PCBoard files and the session, and this class adds users.sys. A
// test may change usersSys or pcbSys first, then calls WriteAll to put the files on disk, and only
// then reads.
class UsersSys : public PcboardNode {
  protected:
    std::string usersSys = UsersSysLayout().bytes + kTail;

    void SetUp() override {
        PcboardNode::SetUp();
        // The path is in upper case while the file on disk is users.sys, so each read also depends
        // on the name being found whatever its letter case.
        session.dropFilePath = folder.path + "/USERS.SYS";
    }
    void WriteAll() {
        WriteFiles();
        WriteBytes("users.sys", usersSys);
    }
    // Gives the number of the DoorError, or 0 when the read succeeds. Other exceptions pass
    // through and fail the test.
    int ReadError() {
        try {
            ReadUsersSys(session.dropFilePath, session.dropFile);
        } catch (const DoorError& e) {
            return e.number;
        }
        return 0;
    }
};

TEST_F(UsersSys, TakesTheAccountFromUsersSysAndTheLineFromPcboardSys) {
    WriteAll();
    ReadUsersSys(session.dropFilePath, session.dropFile);
    struct Field {
        const char* name;
        // Numbers are turned into text so that one table and one loop can compare fields of
        // different types.
        std::string got, want;
    } fields[] = {
        {"dropFileKind", std::to_string(session.dropFile.kind), "2"},
        {"fullName", session.dropFile.fullName, "EDNA M PRUSKE"},
        {"firstName", session.dropFile.firstName, "EDNA"},
        {"languageExt", session.dropFile.languageExt, ""},
        {"connectSpeed", session.dropFile.connectSpeed, "14400"},
        {"minutesGiven", std::to_string(session.dropFile.minutesGiven), "45"},
        {"lastCallDate", session.dropFile.lastCallDate, "11-30-92"},
        {"protocol", session.dropFile.protocol, "Z"},
        {"securityLevel", std::to_string(session.dropFile.securityLevel), "120"},
        {"timesOn", std::to_string(session.dropFile.timesOn), "348"},
        {"pageLength", std::to_string(session.dropFile.pageLength), "23"},
        {"uploads", std::to_string(session.dropFile.uploads), "18"},
        {"downloads", std::to_string(session.dropFile.downloads), "2211"},
        {"usersSysLong154", std::to_string(session.dropFile.usersSysLong154), "123456789"},
        {"elapsedToday", std::to_string(session.dropFile.elapsedToday), "25"},
        {"usersSysWord226", std::to_string(session.dropFile.usersSysWord226), "-7"},
        {"usersSysLong228", std::to_string(session.dropFile.usersSysLong228), "-2"},
        {"usersSysLong232", std::to_string(session.dropFile.usersSysLong232), "70000"},
        {"usersSysByte236", std::to_string(session.dropFile.usersSysByte236), "233"},
        {"usersSysWord250", std::to_string(session.dropFile.usersSysWord250), "-3"},
        {"messagesLeft", std::to_string(session.dropFile.messagesLeft), "12"},
    };
    // The 14400 and the 45 minutes are not in UsersSysLayout and come from the files beside it.
    // Byte 236 is unsigned: 0xE9 reads as 233, not as a negative number.
    for (const Field& f : fields) EXPECT_EQ(f.got, f.want) << f.name;
}

TEST_F(UsersSys, WritesBothFilesBackWithOnlyTheDoorsBytesChanged) {
    pcbSys += "pcb tail";
    WriteAll();
    ReadUsersSys(session.dropFilePath, session.dropFile);
    // Sysop next, page bell off, alarm on, a level more, ten minutes more; the clock stands at 10:44.
    for (PcKey key : {PcKey::kAltN, PcKey::kF4, PcKey::kF7, PcKey::kRight, PcKey::kUp, PcKey::kUp}) SysopKey(key);
    StatusLine(2);
    // The session started with 45 minutes, and the two presses of the up key added five each.
    ASSERT_EQ(session.time.minutesLeft, 55);
    // Must come before the write, which is handed only the path and the record: the new time has
    // to be in the record by then. It shows up as the 55 at offset 109 of PCBOARD.SYS.
    PutTimeInRecord();
    WriteUsersSys(session.dropFilePath, session.dropFile);

    Layout pcb = PcboardSysLayout();  // the language bytes 80-83 stay as read
    pcb.Text(0, "-1").Text(2, " 0").Text(4, " 0").Text(6, "-1").Text(8, "N").Text(11, "Y").Text(12, "U");
    pcb.Text(54, Bytes({44, 0})).Text(63, Bytes({0, 8})).Text(109, Bytes({55, 0}));
    EXPECT_EQ(ReadBytes("pcboard.sys"), pcb.bytes + "pcb tail");

    Layout users = UsersSysLayout();
    // The level rises from 120 to 121, and the 09:15 gives way to the session's 10:44. Numbers are
    // stored low byte first, so 121 is 121, 0.
    users.Byte(39, 1).Text(134, "10:44 ").Text(141, "Z").Text(145, Bytes({121, 0})).Byte(149, 23);
    // Worked the same way, 0xA3, 0x08 is 8 * 256 + 163 = 2211 downloads, and the four bytes at 154
    // are 0x075BCD15, which is 123456789.
    users.Text(150, Bytes({18, 0})).Text(152, Bytes({0xA3, 0x08})).Text(154, Bytes({0x15, 0xCD, 0x5B, 0x07}));
    // Minutes used today fall from 25 to 15, because the ten minutes the sysop gave are taken off.
    // The -7 and -2 keep their sign, as 0xFFF9 and 0xFFFFFFFE.
    users.Text(220, Bytes({15, 0})).Text(226, Bytes({0xF9, 0xFF})).Text(228, Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    users.Text(232, Bytes({0x70, 0x11, 0x01, 0})).Byte(236, 0xE9);
    // These two are read as 16-bit values but written as 32-bit ones with the sign extended, so -3
    // also fills offsets 252 and 253 with 0xFF. The second ends exactly at the record's end, 254 +
    // 4 = 258.
    users.Text(250, Bytes({0xFD, 0xFF, 0xFF, 0xFF})).Text(254, Bytes({12, 0, 0, 0}));
    EXPECT_EQ(ReadBytes("users.sys"), users.bytes + kTail);
    EXPECT_FALSE(PathExists("USERS.SYS"));
    EXPECT_FALSE(PathExists("PCBOARD.SYS"));
}

TEST_F(UsersSys, ValuesBeyondTheirFields) {
    WriteAll();
    ReadUsersSys(session.dropFilePath, session.dropFile);
    session.dropFile.securityLevel = 40000;  // only the low 16 bits have a place
    WriteUsersSys(session.dropFilePath, session.dropFile);
    // 40000 is 0x9C40, stored low byte first. A level too large is cut without an error, unlike
    // the minutes below.
    EXPECT_EQ(ReadBytes("users.sys").substr(145, 2), Bytes({0x40, 0x9C}));

    // Minutes today that no longer fit: neither file is touched.
    WriteAll();
    ReadUsersSys(session.dropFilePath, session.dropFile);
    // The two are added at writing: 32760 + 10 = 32770, above the 32767 a 16-bit field holds, so
    // the write fails with error 6.
    session.dropFile.elapsedToday = 32760;
    session.dropFile.timeAdjust = 10;
    // A changed value that belongs in PCBOARD.SYS. If that file were written before the overflow
    // is noticed, the last comparison would show it.
    session.dropFile.sysopFlag = "X";
    try {
        WriteUsersSys(session.dropFilePath, session.dropFile);
        ADD_FAILURE() << "no error";
    } catch (const DoorError& e) {
        EXPECT_EQ(e.number, 6);
    }
    EXPECT_EQ(ReadBytes("users.sys"), usersSys);
    EXPECT_EQ(ReadBytes("pcboard.sys"), pcbSys);
}

TEST_F(UsersSys, AShortUsersSysCountsZerosAndIsWrittenWhole) {
    usersSys = "0123456789";
    WriteAll();
    ReadUsersSys(session.dropFilePath, session.dropFile);
    EXPECT_EQ(session.dropFile.fullName, "");
    EXPECT_EQ(session.dropFile.securityLevel, 0);
    // The first name does not come from the account: the full name is empty here, and "EDNA" is
    // still found.
    EXPECT_EQ(session.dropFile.firstName, "EDNA");
    WriteUsersSys(session.dropFilePath, session.dropFile);

    // The ten bytes present stay, and zeros fill the record up to 10 + 248 = 258. The string needs
    // its full length before offsets 39 and 134 can be set.
    std::string want = "0123456789" + std::string(248, '\0');
    want[39] = 1;
    want.replace(134, 6, "10:44 ");
    EXPECT_EQ(ReadBytes("users.sys"), want);
}

TEST_F(UsersSys, MissingFilesAreRunTimeErrors) {
    // All four files are needed for a read. WriteAll restores the one removed in the round before,
    // so exactly one is missing at a time.
    for (const char* missing : {"users.sys", "pcboard.sys", "pcboard.dat", "users"}) {
        SCOPED_TRACE(missing);
        WriteAll();
        std::remove(missing);
        EXPECT_EQ(ReadError(), 53);
    }
    // The user record number comes from the PCBOARD.SYS beside.
    WriteAll();
    // A record number of 0 points at no record. The files are all present, so the result is error
    // 63 and not the 53 of a missing file.
    WriteBytes("pcboard.sys", PcboardSysLayout().Int16(23, 0).bytes);
    EXPECT_EQ(ReadError(), 63);
}

}  // namespace
