// CALLINFO.BBS read into the session record and written back, byte for byte, and its failure paths.
#include <gtest/gtest.h>

#include "DropFileFolder.h"
#include "SessionFields.h"
#include "console/LocalScreen.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"

namespace {

// A CALLINFO.BBS as a BBS writes it for a remote caller at 19200 on COM2, node 3, with a few values
// padded with blanks (the format keeps them) and a 37th line the door has no business with.
const std::vector<std::string> kFixture = {
    "EDNA PRUSKE",                // 1
    "4",                          // 2
    "HOLLOWAY FALLS, OR",         // 3
    "110",                        // 4
    "60",                         // 5
    "COLOR",                      // 6
    "BRAMBLE",                    // 7
    "1042",                       // 8
    "9",                          // 9
    "1",                          // 10
    "10:21 ",                     // 11
    "1,2,5,9",                    // 12
    "2",                          // 13
    "2000",                       // 14
    "350",                        // 15
    "40960",                      // 16
    "503-555-0142",               // 17
    "05/17/92 21:17",             // 18
    "N",                          // 19
    "Z",                          // 20
    "05/10/92",                   // 21
    "347",                        // 22
    "23",                         // 23
    "0",                          // 24
    "17",                         // 25
    "2210",                       // 26
    "8N1",                        // 27
    "REMOTE",                     // 28
    "COM2",                       // 29
    "04/11/61",                   // 30
    "38400",                      // 31
    " FALSE ",                    // 32
    "MNP/V42BIS",                 // 33
    "Normal",                     // 34
    "3",                          // 35
    "last line  ",                // 36
    "a line of some other door",  // 37
};

// The drop file is put under its lower-case name, and the written file is expected to keep that
// name. Reader and writer are both handed session.dropFilePath and session.dropFile, so a test
// steers them through the file it puts and sees their work in the global session record.
class Callinfo : public DropFileFolder {
  protected:
    Callinfo() : DropFileFolder("callinfo.bbs") {}
    void ReadAndLeave() {
        ReadCallinfoBbs(session.dropFilePath, session.dropFile);
        LeaveAfterFourteenMinutes();
    }
};

TEST_F(Callinfo, ReadsEveryLineIntoItsField) {
    PutLines(kFixture);
    ReadCallinfoBbs(session.dropFilePath, session.dropFile);

    ExpectFields<std::string>({
        {&DropFileRecord::fullName, "fullName", "EDNA PRUSKE"},
        {&DropFileRecord::connectSpeed, "connectSpeed", "19200"},
        {&DropFileRecord::city, "city", "HOLLOWAY FALLS, OR"},
        {&DropFileRecord::graphicsMode, "graphicsMode", "COLOR"},
        {&DropFileRecord::password, "password", "BRAMBLE"},
        {&DropFileRecord::callInfoLine10, "callInfoLine10", "1"},
        {&DropFileRecord::logonTimeText, "logonTimeText", "10:21 "},
        {&DropFileRecord::logonTime, "logonTime", "10:21"},
        {&DropFileRecord::conferenceList, "conferenceList", "1,2,5,9"},
        {&DropFileRecord::homePhone, "homePhone", "503-555-0142"},
        {&DropFileRecord::callInfoLine18, "callInfoLine18", "05/17/92 21:17"},
        {&DropFileRecord::lastCallDate, "lastCallDate", "05-17-92"},
        {&DropFileRecord::expertMode, "expertMode", "N"},
        {&DropFileRecord::protocol, "protocol", "Z"},
        {&DropFileRecord::lastFileScanDate, "lastFileScanDate", "05/10/92"},
        {&DropFileRecord::callInfoLine24, "callInfoLine24", "0"},
        {&DropFileRecord::callInfoLine27, "callInfoLine27", "8N1"},
        {&DropFileRecord::callInfoLine28, "callInfoLine28", "REMOTE"},
        {&DropFileRecord::portName, "portName", "COM2"},
        {&DropFileRecord::birthDate, "birthDate", "04/11/61"},
        {&DropFileRecord::portSpeed, "portSpeed", "38400"},
        {&DropFileRecord::callInfoLine32, "callInfoLine32", " FALSE "},
        {&DropFileRecord::callInfoLine33, "callInfoLine33", "MNP/V42BIS"},
        {&DropFileRecord::callInfoLine34, "callInfoLine34", "Normal"},
        {&DropFileRecord::callInfoLine36, "callInfoLine36", "last line  "},
    });

    ExpectFields<int16_t>({
        {&DropFileRecord::minutesGiven, "minutesGiven", 60},
        {&DropFileRecord::userRecord, "userRecord", 1042},
        {&DropFileRecord::minutesUsed, "minutesUsed", 9},
        {&DropFileRecord::logonMinute, "logonMinute", 621},
        {&DropFileRecord::timesOn, "timesOn", 347},
        {&DropFileRecord::pageLength, "pageLength", 23},
        {&DropFileRecord::commPort, "commPort", 2},
        {&DropFileRecord::node, "node", 3},
    });

    ExpectFields<bool>({
        {&DropFileRecord::colorOn, "colorOn", true},
        {&DropFileRecord::localOnly, "localOnly", false},
        {&DropFileRecord::errorCorrected, "errorCorrected", true},
        {&DropFileRecord::localDisplay, "localDisplay", true},
    });
    // The kind tells which drop file the record came from: 4 after this reader, 5 after the one
    // for CHAIN.TXT.
    EXPECT_EQ(session.dropFile.kind, 4);

    ExpectFields<int32_t>({
        {&DropFileRecord::securityLevel, "securityLevel", 110},
        {&DropFileRecord::filesDownloadedToday, "filesDownloadedToday", 2},
        {&DropFileRecord::dailyDownloadLimitK, "dailyDownloadLimitK", 2000},
        {&DropFileRecord::downloadedTodayK, "downloadedTodayK", 350},
        {&DropFileRecord::callInfoLine16, "callInfoLine16", 40960},
        {&DropFileRecord::uploads, "uploads", 17},
        {&DropFileRecord::downloads, "downloads", 2210},
    });
}

// What the door gives back for the fixture when the sysop changed nothing: the lines as read, the
// minutes left (60 - 14 in the door) on line 5, the minutes since logon (10:21 to 10:44) on line 9,
// and no 37th line.
std::vector<std::string> ExpectedLines() {
    std::vector<std::string> lines(kFixture.begin(), kFixture.begin() + 36);
    lines[4] = "46";
    lines[8] = "23";
    return lines;
}

TEST_F(Callinfo, WritesBackWhatItReadWithTheMinutes) {
    PutLines(kFixture);
    ReadAndLeave();
    WriteCallinfoBbs(session.dropFilePath, session.dropFile);
    // The whole file is compared, so the blanks in "10:21 ", " FALSE " and "last line  " must
    // survive the trip through the record too.
    EXPECT_EQ(Get(), Joined(ExpectedLines()));
    // A writer that made its own name in capitals would leave a second file beside the one the BBS
    // put there. The check needs a file system that tells upper from lower case.
    EXPECT_FALSE(std::filesystem::exists(dir / "CALLINFO.BBS"));

    // The same file with LF or CR line ends comes back the same, with CR LF.
    for (const char* end : {"\n", "\r"}) {
        UseName("callinfo.bbs");
        PutLines(kFixture, end);
        ReadAndLeave();
        WriteCallinfoBbs(session.dropFilePath, session.dropFile);
        // The message gives the line end as its code, 10 for LF or 13 for CR, since the character
        // itself would not show.
        EXPECT_EQ(Get(), Joined(ExpectedLines())) << int(end[0]);
    }
}

TEST_F(Callinfo, SpeedCodesOfLineTwo) {
    // Codes 0 to 4 stand for 2400, 300, 1200, 9600 and 19200, and 5 for a local session. Text that
    // is no code is taken as the speed itself. On the way back a speed that has a code is written
    // as that code, so "2400" returns as "0", while "7", "38400" and the empty line return as they
    // came. The match is exact: " 3" with its blank is not code 3.
    struct Case {
        const char* line2;
        const char* connectSpeed;
        bool localOnly;
        const char* written;
    } cases[] = {
        {"0", "2400", false, "0"},    {"1", "300", false, "1"},      {"2", "1200", false, "2"},  {"3", "9600", false, "3"},
        {"4", "19200", false, "4"},   {"5", "LOCAL", true, "5"},    {"7", "7", false, "7"},     {"2400", "2400", false, "0"},
        {" 3", " 3", false, " 3"},    {"38400", "38400", false, "38400"},                      {"", "", false, ""},
    };
    for (const Case& c : cases) {
        UseName("callinfo.bbs");
        PutLines(With(kFixture, 2, c.line2));
        ReadCallinfoBbs(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.connectSpeed, c.connectSpeed) << c.line2;
        EXPECT_EQ(session.dropFile.localOnly, c.localOnly) << c.line2;
        WriteCallinfoBbs(session.dropFilePath, session.dropFile);
        EXPECT_EQ(CrLfLine(2), c.written) << c.line2;
    }
}

TEST_F(Callinfo, PortAndLocalLogin) {
    struct Case {
        int line;
        const char* text;
        int16_t commPort;
        const char* connectSpeed;
        bool localOnly;
    } cases[] = {
        {29, "COM1", 1, "19200", false},  {29, "COM2:", 2, "19200", false}, {29, "COM4:", 4, "19200", false},
        {29, "com2", 2, "19200", false},  {29, "Com3:", 3, "19200", false}, {29, " COM1", 0, "LOCAL", true}, {29, "COM5", 0, "LOCAL", true},
        {29, "COM0:", 0, "LOCAL", true}, {29, "", 0, "LOCAL", true},      {28, " local ", 2, "LOCAL", true},
        {28, "LOCAL BBS", 2, "19200", false},
    };
    for (const Case& c : cases) {
        UseName("callinfo.bbs");
        PutLines(With(kFixture, c.line, c.text));
        ReadCallinfoBbs(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.commPort, c.commPort) << c.line << " " << c.text;
        EXPECT_EQ(session.dropFile.connectSpeed, c.connectSpeed) << c.line << " " << c.text;
        EXPECT_EQ(session.dropFile.localOnly, c.localOnly) << c.line << " " << c.text;
        // The port line and the marker line go back as they came.
        WriteCallinfoBbs(session.dropFilePath, session.dropFile);
        EXPECT_EQ(CrLfLine(c.line), c.text) << c.line;
    }
}

TEST_F(Callinfo, LinesThatDecideOtherFields) {
    // A null member pointer means that the row says nothing about that type of field. The flag
    // pair has defaults so that rows without a flag can stop after the integer.
    struct Case {
        int line;
        const char* text;
        std::string DropFileRecord::*textField;
        const char* wantText;
        int16_t DropFileRecord::*integerField;
        int16_t wantInteger;
        bool DropFileRecord::*flagField = nullptr;
        bool wantFlag = false;
    } cases[] = {
        {6, " COLOR ", nullptr, nullptr, nullptr, 0, &DropFileRecord::colorOn, true},
        {6, "color", nullptr, nullptr, nullptr, 0, &DropFileRecord::colorOn, false},
        {6, "MONO", nullptr, nullptr, nullptr, 0, &DropFileRecord::colorOn, false},
        {11, "14:35", &DropFileRecord::logonTime, "14:35", &DropFileRecord::logonMinute, 875},
        {11, " 9:05 pm", &DropFileRecord::logonTime, "9:05", &DropFileRecord::logonMinute, 545},
        {11, "", &DropFileRecord::logonTime, "", &DropFileRecord::logonMinute, 0},
        {18, "05/17/92", &DropFileRecord::lastCallDate, "05-17-92", nullptr, 0},
        {18, "5/7/1992", &DropFileRecord::lastCallDate, "5-7-1992", nullptr, 0},
        {33, "V42BIS", nullptr, nullptr, nullptr, 0, &DropFileRecord::errorCorrected, false},
        {33, "mnp", nullptr, nullptr, nullptr, 0, &DropFileRecord::errorCorrected, false},
        {35, "0", nullptr, nullptr, &DropFileRecord::node, 1},
        {35, "-4", nullptr, nullptr, &DropFileRecord::node, 1},
        {35, "", nullptr, nullptr, &DropFileRecord::node, 1},
        {5, "45.5 minutes", nullptr, nullptr, &DropFileRecord::minutesGiven, 46},
        {35, "12.5", nullptr, nullptr, &DropFileRecord::node, 12},
    };
    for (const Case& c : cases) {
        UseName("callinfo.bbs");
        PutLines(With(kFixture, c.line, c.text));
        ReadCallinfoBbs(session.dropFilePath, session.dropFile);
        // The pointer has to be tested first: in rows without a text field wantText is null too,
        // and a string must not be compared with a null pointer.
        if (c.textField) {
            EXPECT_EQ(session.dropFile.*c.textField, c.wantText) << c.line << " " << c.text;
        }
        // 14:35 is 14 * 60 + 35 = 875. The " pm" is not looked at, so 9:05 pm counts as 9 * 60 + 5
        // = 545. Numbers are read from the front of the line, and a half goes to the even
        // neighbour: 45.5 gives 46, but 12.5 gives 12. A node of zero, below zero or left empty
        // becomes 1.
        if (c.integerField) {
            EXPECT_EQ(session.dropFile.*c.integerField, c.wantInteger) << c.line << " " << c.text;
        }
        if (c.flagField) {
            EXPECT_EQ(session.dropFile.*c.flagField, c.wantFlag) << c.line << " " << c.text;
        }
    }
    // Line 18 goes back with its slashes; line 35 with the node as the door took it.
    WriteCallinfoBbs(session.dropFilePath, session.dropFile);
    EXPECT_EQ(CrLfLine(18), "05/17/92 21:17");
    EXPECT_EQ(CrLfLine(35), "12");
}

TEST_F(Callinfo, AShortFileIsWrittenBackWithAllThirtySixLines) {
    std::vector<std::string> thirty(kFixture.begin(), kFixture.begin() + 30);
    PutLines(thirty);
    ReadAndLeave();
    EXPECT_EQ(session.dropFile.node, 1);
    EXPECT_EQ(session.dropFile.portSpeed, "");
    EXPECT_FALSE(session.dropFile.errorCorrected);
    WriteCallinfoBbs(session.dropFilePath, session.dropFile);
    std::vector<std::string> lines = ExpectedLines();
    lines.resize(30);
    lines.resize(36);
    lines[34] = "1";
    EXPECT_EQ(Get(), Joined(lines));

    // Three lines: a session with empty values, a local one, as the missing port line says.
    UseName("callinfo.bbs");
    PutLines({"EDNA PRUSKE", "0", "HOLLOWAY FALLS, OR"});
    ReadCallinfoBbs(session.dropFilePath, session.dropFile);
    EXPECT_EQ(session.dropFile.fullName, "EDNA PRUSKE");
    EXPECT_EQ(session.dropFile.connectSpeed, "LOCAL");
    EXPECT_TRUE(session.dropFile.localOnly);
    EXPECT_EQ(session.dropFile.securityLevel, 0);
    EXPECT_EQ(session.dropFile.node, 1);
}

TEST_F(Callinfo, LongLinesAndJunkAreCarriedAsTheyCame) {
    // A name of 10,000 characters goes back whole.
    std::string longName(10000, 'N');
    PutLines(With(kFixture, 1, longName));
    ReadAndLeave();
    EXPECT_EQ(session.dropFile.fullName, longName);
    WriteCallinfoBbs(session.dropFilePath, session.dropFile);
    EXPECT_EQ(Get(), Joined(With(ExpectedLines(), 1, longName)));

    // Bytes of every value: no number in them, no port, so a local session whose texts go back as read.
    UseName("callinfo.bbs");
    std::string junk = BinaryJunk(4096);
    Put(junk);
    ReadCallinfoBbs(session.dropFilePath, session.dropFile);
    // The long lines of the junk do have digits in them, but not at the front, where a number is
    // looked for, so the numeric fields come out as 0 and not as an error.
    EXPECT_EQ(session.dropFile.connectSpeed, "LOCAL");
    EXPECT_EQ(session.dropFile.securityLevel, 0);
    EXPECT_EQ(session.dropFile.minutesGiven, 0);
    // Copied before the write, so the comparison rests on what was read, whatever the writer does
    // with the record.
    std::string city = session.dropFile.city;
    WriteCallinfoBbs(session.dropFilePath, session.dropFile);
    EXPECT_EQ(CrLfLine(3), city);
    EXPECT_EQ(CrLfLine(37), "<none>");
}

TEST_F(Callinfo, BadFilesAreRunTimeErrorsAndChangeNothingOnDisk) {
    // Error 6 is BASIC's "Overflow", and 0 means that the read went through. Minutes and node must
    // fit 16 bits, so 32768 is one too many. Level and uploads have 32 bits: 99999 fits, while
    // 4294967295 does not, nor does 1E10, which is read with its exponent.
    struct Case {
        const char* what;
        std::string bytes;
        int error;
    } cases[] = {
        {"minutes 32768", Joined(With(kFixture, 5, "32768")), 6},
        {"minutes used 10,000 digits", Joined(With(kFixture, 9, std::string(10000, '9'))), 6},
        {"node 99999", Joined(With(kFixture, 35, "99999")), 6},
        {"level 4294967295", Joined(With(kFixture, 4, "4294967295")), 6},
        {"level 99999 fits", Joined(With(kFixture, 4, "99999")), 0},
        {"uploads 1E10", Joined(With(kFixture, 25, "1E10")), 6},
    };
    for (const Case& c : cases) {
        UseName("callinfo.bbs");
        Put(c.bytes);
        EXPECT_EQ(ErrorOf(ReadCallinfoBbs), c.error) << c.what;
        // Checked for the good row as well as the bad ones: reading must leave the file as the BBS
        // wrote it.
        EXPECT_EQ(Get(), c.bytes) << c.what;
    }

    UseName("callinfo.bbs");
    std::filesystem::remove(file);
    // With no file to open, the reader ends in BASIC's error 53, "File not found", instead of
    // giving an empty session.
    EXPECT_EQ(ErrorOf(ReadCallinfoBbs), 53);
    EXPECT_EQ(session.dropFile.kind, 4);
}

}  // namespace
