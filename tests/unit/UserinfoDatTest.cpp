// USERINFO.DAT read after the DOOR.SYS beside it, the DOOR.SYS written back with its values, and the
// USERINFO.DAT itself left as it was.
#include <gtest/gtest.h>

#include "DropFileFolder.h"
#include "dropfiles/DropFileTable.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"

namespace {

// The DOOR.SYS the BBS wrote beside it, with the lines USERINFO.DAT replaces marked.
std::vector<std::string> DoorSysFixture() {
    std::vector<std::string> lines = {
        "COM1:", "19200", "8", "1", "38400", "Y", "N", "N", "N",
        "EDNA PRUSKE",  // 10: replaced
        "HOLLOWAY FALLS, OR", "503-555-0142", "503-555-0199", "BRAMBLE", "110", "347", "12-21-91", "3540",
        "59",  // 19: the minutes left go back here, and on line 18 in seconds
        "GR", "23", "N", "1,2,5,9", "5", "12/31/99", "1042", "Z", "17", "2210", "350", "2000", "04/11/61",
        "C:\\BBS\\MAIN\\", "C:\\BBS\\GEN\\", "Orvel Tamsin",
        "Bramblecat",  // 36: replaced
        "02:30",
        "N",  // 38: replaced
        "N",  // 39: replaced
        "7", "7", "0",
        "12/20/91",  // 43: replaced
        "09:15",     // 44: replaced
        "21:17", "9999", "2", "513", "40960", "Prefers ZModem", "12", "4",
    };
    return lines;
}

// A USERINFO.DAT with blanks around some values (every line is trimmed) and a 20th line nobody reads.
const std::vector<std::string> kFixture = {
    " EDNA M. PRUSKE ",  // 1
    "14400",             // 2
    "line 3",            // 3
    " MNP ",             // 4
    "Y",                 // 5
    "14:05:33",          // 6
    "line 7",            // 7
    " 45 ",              // 8
    "9", "10", "11", "12", "13", "14",
    "Wrenfeather",  // 15
    "16", "17", "18",
    "12/24/91",  // 19
    "line 20",
};

// Two files lie in the folder: userinfo.dat, which a test fills itself, and door.sys, which SetUp
// writes from the fixture before each test.
class UserInfo : public DropFileFolder {
  protected:
    UserInfo() : DropFileFolder("userinfo.dat") {}
    void SetUp() override {
        DropFileFolder::SetUp();
        doorSysFile = dir / "door.sys";
        doorSysBytes = Joined(DoorSysFixture());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test reads the file. Binary mode keeps the CR LF ends as given.
        std::ofstream(doorSysFile, std::ios::binary) << doorSysBytes;
    }
    // Start-up's order: the DOOR.SYS beside it, then the USERINFO.DAT named by the path.
    void ReadBoth() {
        // The order decides the result: both files hold a name, an alias and a logon time, and the
        // second read overwrites the first. Swapped, the DOOR.SYS values would win.
        ReadDoorSysBeside(session.dropFilePath, session.dropFile);
        ReadUserInfo(session.dropFilePath, session.dropFile);
    }
    // The end's: only the DOOR.SYS beside it goes back.
    void WriteBack() {
        // The format is looked up by the kind the read left in the record, which checks that the
        // table sends this kind to the DOOR.SYS writer. A failed ASSERT leaves only this helper,
        // and the calling test goes on to its own comparisons.
        const DropFileFormat* format = DropFileFormatOfKind(session.dropFile.kind);
        ASSERT_NE(format, nullptr);
        ASSERT_TRUE(format->doorSysBeside);
        ASSERT_EQ(format->write, WriteDoorSys);
        WriteDoorSysBeside(session.dropFilePath, session.dropFile);
    }
    std::string DoorSysNow() const {
        std::ifstream in(doorSysFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path doorSysFile;
    // The bytes as first written, kept to show at the end that reading USERINFO.DAT alone does not
    // change the DOOR.SYS.
    std::string doorSysBytes;
};

TEST_F(UserInfo, ItsValuesReplaceTheDoorSysOnesAndGoBackThroughIt) {
    PutLines(kFixture);
    ReadBoth();
    EXPECT_EQ(session.dropFile.kind, 8);
    EXPECT_EQ(session.dropFile.fullName, "EDNA M. PRUSKE");
    EXPECT_EQ(session.dropFile.connectSpeed, "14400");
    EXPECT_EQ(session.dropFile.doorSysLine39, "MNP");
    EXPECT_TRUE(session.dropFile.errorCorrected);
    // The seconds are cut off: "14:05:33" gives "14:05", and 14 * 60 + 5 = 845 minutes since
    // midnight.
    EXPECT_EQ(session.dropFile.logonTime, "14:05");
    EXPECT_EQ(session.dropFile.logonMinute, 845);
    EXPECT_EQ(session.dropFile.minutesGiven, 45);
    EXPECT_EQ(session.dropFile.alias, "Wrenfeather");
    EXPECT_EQ(session.dropFile.lastFileScanDate, "12/24/91");
    // What USERINFO.DAT does not hold stays as DOOR.SYS gave it.
    EXPECT_EQ(session.dropFile.city, "HOLLOWAY FALLS, OR");
    EXPECT_EQ(session.dropFile.commPort, 1);
    EXPECT_EQ(session.dropFile.doorSysBaud, "19200");

    session.dropFile.minutesLeft = 37;
    WriteBack();
    std::vector<std::string> want = DoorSysFixture();
    want[9] = "EDNA M. PRUSKE";
    want[17] = "2220";  // the same time in seconds
    want[18] = "37";
    want[35] = "Wrenfeather";
    want[37] = "Y";
    want[38] = "MNP";
    want[42] = "12/24/91";
    want[43] = "14:05";
    EXPECT_EQ(DoorSysNow(), Joined(want));
    // USERINFO.DAT keeps even the blanks that were trimmed at reading, since it is not written at
    // all.
    EXPECT_EQ(Get(), Joined(kFixture));
}

// A missing line counts as empty and still replaces the DOOR.SYS value. The second case is 4 + 2 +
// 5 = 11 bytes and shows that a last line without a line end is still read.
TEST_F(UserInfo, MissingLinesEmptyWhatDoorSysGave) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* fullName;
        const char* connectSpeed;
    } cases[] = {
        {"5 lines", Joined({"EDNA PRUSKE", "2400", "", "MNP", "Y"}), "EDNA PRUSKE", "2400"},
        {"11 bytes, no line end", "EDNA\r\n24000", "EDNA", "24000"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        UseName("userinfo.dat");
        Put(c.bytes);
        // Reading both files again for each case puts "Bramblecat", 09:15 and 59 minutes back in
        // the record, so the empty values below come from the missing lines and not from an
        // earlier round.
        ReadBoth();
        EXPECT_EQ(session.dropFile.fullName, c.fullName) << c.what;
        EXPECT_EQ(session.dropFile.connectSpeed, c.connectSpeed) << c.what;
        EXPECT_EQ(session.dropFile.logonTime, "") << c.what;
        EXPECT_EQ(session.dropFile.logonMinute, 0) << c.what;
        EXPECT_EQ(session.dropFile.minutesGiven, 0) << c.what;
        EXPECT_EQ(session.dropFile.alias, "") << c.what;
        EXPECT_EQ(session.dropFile.lastFileScanDate, "") << c.what;
        EXPECT_EQ(Get(), c.bytes) << c.what;
    }
}

// Only the trimmed line "Y" means error correction. The time is cut to five characters and trimmed
// again, so "9:05 am" gives "9:05" and 9 * 60 + 5 = 545. The colon is not needed: "1405" also
// gives 845. An empty line gives minute 0, the same as "00:00".
TEST_F(UserInfo, LogonTimeAndErrorCorrectionLines) {
    struct Case {
        const char* line5;
        const char* line6;
        bool errorCorrected;
        const char* logonTime;
        int16_t logonMinute;
    } cases[] = {
        {"Y", "14:05", true, "14:05", 845},     {" Y ", " 23:59:59 ", true, "23:59", 1439},
        {"y", "9:05 am", false, "9:05", 545},    {"N", "00:00", false, "00:00", 0},
        {"YES", "", false, "", 0},               {"", "1405", false, "1405", 845},
    };
    for (const Case& c : cases) {
        UseName("userinfo.dat");
        PutLines(With(With(kFixture, 5, c.line5), 6, c.line6));
        // Read without the DOOR.SYS, because these three values depend on USERINFO.DAT alone.
        ReadUserInfo(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.errorCorrected, c.errorCorrected) << c.line5;
        EXPECT_EQ(session.dropFile.logonTime, c.logonTime) << c.line6;
        EXPECT_EQ(session.dropFile.logonMinute, c.logonMinute) << c.line6;
    }
}

TEST_F(UserInfo, JunkLongLinesAndBadNumbers) {
    // Binary junk: CR and LF cut it into lines, none of which holds a number.
    Put(BinaryJunk(256 * 40));
    ASSERT_EQ(ErrorOf(ReadUserInfo), 0);
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once. The tab at the end survives, so trimming takes blanks only.
    EXPECT_EQ(session.dropFile.fullName, std::string("\0\1\2\3\4\5\6\7\x08\x09", 10));
    EXPECT_EQ(session.dropFile.connectSpeed, "\x0b\x0c");
    EXPECT_FALSE(session.dropFile.errorCorrected);
    EXPECT_EQ(session.dropFile.minutesGiven, 0);
    EXPECT_EQ(session.dropFile.alias.size(), 252u);

    UseName("userinfo.dat");
    PutLines(With(kFixture, 15, std::string(10000, 'a')));
    ASSERT_EQ(ErrorOf(ReadUserInfo), 0);
    EXPECT_EQ(session.dropFile.alias, std::string(10000, 'a'));

    struct Case {
        const char* what;
        std::string line8;
        int error;
    } cases[] = {
        {"minutes 32768", "32768", 6},
        {"minutes of 10,000 digits", std::string(10000, '1'), 6},
        {"minutes 32767 fit", "32767", 0},
    };
    for (const Case& c : cases) {
        UseName("userinfo.dat");
        PutLines(With(kFixture, 8, c.line8));
        EXPECT_EQ(ErrorOf(ReadUserInfo), c.error) << c.what;
    }
    std::filesystem::remove(file);
    EXPECT_EQ(ErrorOf(ReadUserInfo), 53);
    // The failed read leaves the kind at 8, and none of the reads in this test has touched the
    // DOOR.SYS.
    EXPECT_EQ(session.dropFile.kind, 8);
    EXPECT_EQ(DoorSysNow(), doorSysBytes);
}

}  // namespace
