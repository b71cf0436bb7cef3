// DOOR.SYS read into the session record and written back, byte for byte, and its failure paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "DropFileFolder.h"
#include "SessionFields.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"

namespace {

namespace fs = std::filesystem;

// A DOOR.SYS as a BBS writes it for a remote caller, with a 53rd line the door has no business with and a
// few values padded with blanks.
const std::vector<std::string> kFixture = {
    "COM2:",                      // 1
    "19200",                      // 2
    "8",                          // 3
    "3",                          // 4
    "38400",                      // 5
    "Y",                          // 6
    "N",                          // 7
    "Y",                          // 8
    "N",                          // 9
    "EDNA PRUSKE",                // 10
    "HOLLOWAY FALLS, OR",         // 11
    "503-555-0142",               // 12
    "503-555-0199",               // 13
    "BRAMBLE",                    // 14
    "110",                        // 15
    "347",                        // 16
    "12/21/91",                   // 17
    "3540",                       // 18
    "59",                         // 19
    " GR ",                       // 20
    "23",                         // 21
    "N",                          // 22
    "1,2,5,9",                    // 23
    "   5",                       // 24
    "12/31/99",                   // 25
    "1042",                       // 26
    "Z",                          // 27
    "17",                         // 28
    "2210",                       // 29
    "350",                        // 30
    "2000",                       // 31
    "04/11/61",                   // 32
    "C:\\BBS\\MAIN\\",            // 33
    "C:\\BBS\\GEN\\",             // 34
    "Orvel Tamsin",               // 35
    "Bramblecat",                 // 36
    "02:30",                      // 37
    "Y",                          // 38
    "N",                          // 39
    "7",                          // 40
    "7",                          // 41
    "0",                          // 42
    "12/20/91",                   // 43
    "14:05",                      // 44
    "21:17",                      // 45
    "9999",                       // 46
    "2",                          // 47
    "513",                        // 48
    "40960",                      // 49
    "Prefers ZModem ",            // 50
    "12",                         // 51
    "4",                          // 52
    "a line of some other door",  // 53
};

// The base class supplies the session, the folder and the helpers that put and get the file. This
// class adds the file name and a shorthand for changing one line of the fixture.
class DoorSys : public DropFileFolder {
  protected:
    // The name is in small letters on purpose, so that the write-back test can tell whether the
    // writer kept the file it found or made a second one in capitals.
    DoorSys() : DropFileFolder("door.sys") {}
    static std::vector<std::string> FixtureWith(int line, const std::string& text) { return With(kFixture, line, text); }
};

// Checks the fields by type, since ExpectFields takes pointers to members of a single type at a
// time. The name beside each pointer is there for the failure message.
TEST_F(DoorSys, ReadsEveryLineIntoItsField) {
    PutLines(kFixture);
    ReadDoorSys(session.dropFilePath, session.dropFile);

    ExpectFields<std::string>({
        {&DropFileRecord::portName, "portName", "COM2:"},
        {&DropFileRecord::doorSysBaud, "doorSysBaud", "19200"},
        {&DropFileRecord::connectSpeed, "connectSpeed", "19200"},
        {&DropFileRecord::portSpeed, "portSpeed", "38400"},
        {&DropFileRecord::fullName, "fullName", "EDNA PRUSKE"},
        {&DropFileRecord::city, "city", "HOLLOWAY FALLS, OR"},
        {&DropFileRecord::homePhone, "homePhone", "503-555-0142"},
        {&DropFileRecord::dataPhone, "dataPhone", "503-555-0199"},
        {&DropFileRecord::password, "password", "BRAMBLE"},
        {&DropFileRecord::lastCallDate, "lastCallDate", "12-21-91"},
        {&DropFileRecord::secondsLeftText, "secondsLeftText", "3540"},
        {&DropFileRecord::graphicsMode, "graphicsMode", "GR"},
        {&DropFileRecord::expertMode, "expertMode", "N"},
        {&DropFileRecord::conferenceList, "conferenceList", "1,2,5,9"},
        {&DropFileRecord::conference, "conference", "5"},
        {&DropFileRecord::expirationDate, "expirationDate", "12/31/99"},
        {&DropFileRecord::protocol, "protocol", "Z"},
        {&DropFileRecord::birthDate, "birthDate", "04/11/61"},
        {&DropFileRecord::mainDirPath, "mainDirPath", "C:\\BBS\\MAIN\\"},
        {&DropFileRecord::genDirPath, "genDirPath", "C:\\BBS\\GEN\\"},
        {&DropFileRecord::doorSysSysopName, "doorSysSysopName", "Orvel Tamsin"},
        {&DropFileRecord::alias, "alias", "Bramblecat"},
        {&DropFileRecord::eventTime, "eventTime", "02:30"},
        {&DropFileRecord::doorSysLine39, "doorSysLine39", "N"},
        {&DropFileRecord::doorSysLine40, "doorSysLine40", "7"},
        {&DropFileRecord::lastFileScanDate, "lastFileScanDate", "12/20/91"},
        {&DropFileRecord::logonTime, "logonTime", "14:05"},
        {&DropFileRecord::lastCallTime, "lastCallTime", "21:17"},
        {&DropFileRecord::comment, "comment", "Prefers ZModem"},
    });

    // Two values are worked out from text: commPort is the digit of "COM2:", and logonMinute is
    // the minute of the day of "14:05", 14 * 60 + 5 = 845.
    ExpectFields<int16_t>({
        {&DropFileRecord::commPort, "commPort", 2},
        {&DropFileRecord::doorSysParity, "doorSysParity", 8},
        {&DropFileRecord::node, "node", 3},
        {&DropFileRecord::timesOn, "timesOn", 347},
        {&DropFileRecord::minutesGiven, "minutesGiven", 59},
        {&DropFileRecord::pageLength, "pageLength", 23},
        {&DropFileRecord::userRecord, "userRecord", 1042},
        {&DropFileRecord::defaultColor, "defaultColor", 7},
        {&DropFileRecord::timeCredits, "timeCredits", 0},
        {&DropFileRecord::logonMinute, "logonMinute", 845},
        {&DropFileRecord::maxDailyFiles, "maxDailyFiles", 9999},
        {&DropFileRecord::doorsOpened, "doorsOpened", 12},
        {&DropFileRecord::messagesLeft, "messagesLeft", 4},
    });

    ExpectFields<bool>({
        {&DropFileRecord::localOnly, "localOnly", false},
        {&DropFileRecord::localDisplay, "localDisplay", true},
        {&DropFileRecord::printerOn, "printerOn", false},
        {&DropFileRecord::pageBell, "pageBell", true},
        {&DropFileRecord::callerAlarm, "callerAlarm", false},
        {&DropFileRecord::colorOn, "colorOn", true},
        {&DropFileRecord::errorCorrected, "errorCorrected", true},
    });
    EXPECT_EQ(session.dropFile.kind, 3);

    ExpectFields<int32_t>({
        {&DropFileRecord::securityLevel, "securityLevel", 110},
        {&DropFileRecord::uploads, "uploads", 17},
        {&DropFileRecord::downloads, "downloads", 2210},
        {&DropFileRecord::downloadedTodayK, "downloadedTodayK", 350},
        {&DropFileRecord::dailyDownloadLimitK, "dailyDownloadLimitK", 2000},
        {&DropFileRecord::filesDownloadedToday, "filesDownloadedToday", 2},
        {&DropFileRecord::uploadTotalK, "uploadTotalK", 513},
        {&DropFileRecord::downloadTotalK, "downloadTotalK", 40960},
    });
}

// What the door gives back for the fixture when nothing but the time changed: the lines as read and
// trimmed, the date dashed, the minutes left on line 19 and the same time in seconds on line 18, and no
// 53rd line.
std::vector<std::string> ExpectedLines() {
    // The writer gives back 52 lines, so the range stops before the fixture's 53rd.
    std::vector<std::string> lines(kFixture.begin(), kFixture.begin() + 52);
    // Cuts leading blanks only; the two lines that also end in blanks are set below. A fixture
    // line that is empty or all blanks would find no position and make substr throw, so kFixture
    // must not hold one.
    for (std::string& line : lines) line = line.substr(line.find_first_not_of(' '));
    lines[16] = "12-21-91";
    // The tests that use this list unchanged set minutesLeft to 37, and 37 * 60 = 2220.
    lines[17] = "2220";
    lines[18] = "37";
    lines[19] = "GR";
    lines[49] = "Prefers ZModem";
    return lines;
}

// Joined puts the line end after the last line too, so the expected file ends in CR LF.
std::string ExpectedWriteBack() { return Joined(ExpectedLines(), "\r\n"); }

// Compares the whole file, so a line lost, added or moved anywhere fails the test, as does a wrong
// line end.
TEST_F(DoorSys, WritesBackWhatItReadWithTheMinutesLeft) {
    PutLines(kFixture);
    ReadDoorSys(session.dropFilePath, session.dropFile);
    session.dropFile.minutesLeft = 37;
    WriteDoorSys(session.dropFilePath, session.dropFile);
    EXPECT_EQ(Get(), ExpectedWriteBack());
    // The file on disk is "door.sys". A writer that used the capital name as it stands would leave
    // a second file on a file system that tells the letters apart.
    EXPECT_FALSE(fs::exists(dir / "DOOR.SYS"));
}

// The seconds left (line 18) go back as the minutes left (line 19) in seconds, whatever the BBS wrote
// there, so that a BBS that reads either gives the caller the same time.
TEST_F(DoorSys, SecondsLeftGoBackWithTheMinutesLeft) {
    const struct {
        const char* line18;
        int16_t minutesLeft;
        const char* written18;
    } cases[] = {{"1800", 29, "1740"}, {"3540", 0, "0"}, {"", 999, "59940"}, {" 60 ", 1, "60"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line18);
        PutLines(FixtureWith(18, c.line18));
        ReadDoorSys(session.dropFilePath, session.dropFile);
        session.dropFile.minutesLeft = c.minutesLeft;
        WriteDoorSys(session.dropFilePath, session.dropFile);
        std::vector<std::string> lines = ExpectedLines();
        lines[17] = c.written18;
        lines[18] = std::to_string(c.minutesLeft);
        EXPECT_EQ(Get(), Joined(lines, "\r\n"));
    }
}

// The line ends of the file read have no influence on the file written, which gets CR LF in both
// cases.
TEST_F(DoorSys, ReadsLfOnlyAndCrOnlyFilesAlike) {
    for (const char* end : {"\n", "\r"}) {
        UseName("door.sys");
        PutLines(kFixture, end);
        ReadDoorSys(session.dropFilePath, session.dropFile);
        // Prints the line end as a number, 10 or 13, since the character itself would be invisible
        // in a failure message.
        EXPECT_EQ(session.dropFile.fullName, "EDNA PRUSKE") << int(end[0]);
        EXPECT_EQ(session.dropFile.messagesLeft, 4) << int(end[0]);
        session.dropFile.minutesLeft = 37;
        WriteDoorSys(session.dropFilePath, session.dropFile);
        EXPECT_EQ(Get(), ExpectedWriteBack()) << int(end[0]);
    }
}

// DOS device names are the same names in small letters.
TEST_F(DoorSys, OnlyTheFourComPortsMakeARemoteCaller) {
    struct Case {
        const char* line1;
        int16_t commPort;
        bool localOnly;
        const char* connectSpeed;
    } cases[] = {
        {"COM1:", 1, false, "19200"}, {"COM4:", 4, false, "19200"},   {" COM3: ", 3, false, "19200"},
        {"COM0:", 0, true, "LOCAL"}, {"com2:", 2, false, "19200"},   {"Com4:", 4, false, "19200"},
        {"com0:", 0, true, "LOCAL"}, {"COM2", 0, true, "LOCAL"},
        {"COM5:", 0, true, "LOCAL"}, {"LOCAL", 0, true, "LOCAL"},   {"", 0, true, "LOCAL"},
    };
    for (const Case& c : cases) {
        UseName("door.sys");
        PutLines(FixtureWith(1, c.line1));
        ReadDoorSys(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.commPort, c.commPort) << c.line1;
        EXPECT_EQ(session.dropFile.localOnly, c.localOnly) << c.line1;
        EXPECT_EQ(session.dropFile.connectSpeed, c.connectSpeed) << c.line1;
        EXPECT_EQ(session.dropFile.doorSysBaud, "19200") << c.line1;
    }
    // A local login's port name goes back as it came.
    WriteDoorSys(session.dropFilePath, session.dropFile);
    EXPECT_EQ(Get().substr(0, 2), "\r\n");
}

// Covers lines whose text is turned into something else. "05-17-1992" keeps the last two digits of
// its year, and an empty date leaves just the two dashes. Flags need a capital Y, and "gr" in
// small letters does not turn colour on. Halves round to the even neighbour: "2.5" gives 2 and
// "45.5 minutes" gives 46, with the text after the number ignored.
TEST_F(DoorSys, LinesThatDependOnTheirText) {
    // A row names the fields it cares about by pointers to members; a null pointer means that this
    // kind of value is not checked. The flag members have defaults so that rows without a flag can
    // leave them out.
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
        {17, "05/17/92", &DropFileRecord::lastCallDate, "05-17-92", nullptr, 0},
        {17, "05-17-1992", &DropFileRecord::lastCallDate, "05-17-92", nullptr, 0},
        {17, "", &DropFileRecord::lastCallDate, "--", nullptr, 0},
        {20, "gr", &DropFileRecord::graphicsMode, "gr", nullptr, 0, &DropFileRecord::colorOn, false},
        {20, "NG", &DropFileRecord::graphicsMode, "NG", nullptr, 0, &DropFileRecord::colorOn, false},
        {38, "N", nullptr, nullptr, nullptr, 0, &DropFileRecord::errorCorrected, false},
        {38, "y", nullptr, nullptr, nullptr, 0, &DropFileRecord::errorCorrected, false},
        {44, "00:00", &DropFileRecord::logonTime, "00:00", &DropFileRecord::logonMinute, 0},
        {44, "23:59", &DropFileRecord::logonTime, "23:59", &DropFileRecord::logonMinute, 1439},
        {44, "9:05", &DropFileRecord::logonTime, "9:05", &DropFileRecord::logonMinute, 545},
        {44, "", &DropFileRecord::logonTime, "", &DropFileRecord::logonMinute, 0},
        {6, "y", nullptr, nullptr, nullptr, 0, &DropFileRecord::localDisplay, false},
        {4, "2.5", nullptr, nullptr, &DropFileRecord::node, 2},
        {19, "45.5 minutes", nullptr, nullptr, &DropFileRecord::minutesGiven, 46},
    };
    for (const Case& c : cases) {
        UseName("door.sys");
        PutLines(FixtureWith(c.line, c.text));
        ReadDoorSys(session.dropFilePath, session.dropFile);
        // The test for null comes first because such rows also have a null wantText, which must
        // not be compared with a std::string.
        if (c.textField) {
            EXPECT_EQ(session.dropFile.*c.textField, c.wantText) << c.line << " " << c.text;
        }
        if (c.integerField) {
            EXPECT_EQ(session.dropFile.*c.integerField, c.wantInteger) << c.line << " " << c.text;
        }
        if (c.flagField) {
            EXPECT_EQ(session.dropFile.*c.flagField, c.wantFlag) << c.line << " " << c.text;
        }
    }
}

// Turns the flags the other way round from the fixture, so a writer that merely copied the lines
// it had read would fail.
TEST_F(DoorSys, WritesFlagsAndNumbersFromTheSession) {
    PutLines(kFixture);
    ReadDoorSys(session.dropFilePath, session.dropFile);
    session.dropFile.localDisplay = false;
    session.dropFile.printerOn = true;
    session.dropFile.pageBell = false;
    session.dropFile.callerAlarm = true;
    session.dropFile.errorCorrected = false;
    session.dropFile.securityLevel = -20;
    session.dropFile.minutesLeft = 0;
    session.dropFile.conference = "  12 ";
    session.dropFile.downloadTotalK = 2147483647;
    WriteDoorSys(session.dropFilePath, session.dropFile);

    std::map<int, std::string> changed = {{6, "N"},  {7, "Y"},  {8, "N"},   {9, "Y"},  {15, "-20"},
                                          {18, "0"}, {19, "0"}, {24, "12 "}, {38, "N"}, {49, "2147483647"}};
    std::vector<std::string> lines = ExpectedLines();
    for (const auto& [line, text] : changed) lines[size_t(line) - 1] = text;
    EXPECT_EQ(Get(), Joined(lines, "\r\n"));
}

// The reader wants its 52 lines: 51 are as bad as 30, while the fixture's 53rd is simply ignored.
TEST_F(DoorSys, BadFilesAreRunTimeErrorsAndChangeNothingOnDisk) {
    std::vector<std::string> thirty(kFixture.begin(), kFixture.begin() + 30);
    std::vector<std::string> fiftyOne(kFixture.begin(), kFixture.begin() + 51);
    struct Case {
        const char* what;
        std::string bytes;
        int error;
    } cases[] = {
        {"30 lines", Joined(thirty, "\r\n"), 62},
        {"51 lines", Joined(fiftyOne, "\r\n"), 62},
        {"12 bytes", "COM1:\r\n19200", 62},
        {"node 99999", Joined(FixtureWith(4, "99999"), "\r\n"), 6},
        {"minutes 32768", Joined(FixtureWith(19, "32768"), "\r\n"), 6},
        {"level 4294967295", Joined(FixtureWith(15, "4294967295"), "\r\n"), 6},
        {"level 99999 fits", Joined(FixtureWith(15, "99999"), "\r\n"), 0},
    };
    for (const Case& c : cases) {
        Put(c.bytes);
        EXPECT_EQ(ErrorOf(ReadDoorSys), c.error) << c.what;
        // Reading must leave the file as it was, whether it failed or not.
        EXPECT_EQ(Get(), c.bytes) << c.what;
    }
}

// No file has been put into the folder yet, so the first read finds the folder but not the file. A
// missing folder has a number of its own, 76.
TEST_F(DoorSys, AMissingFileIsItsDosError) {
    EXPECT_EQ(ErrorOf(ReadDoorSys), 53);
    // The record carries its kind even though nothing could be read.
    EXPECT_EQ(session.dropFile.kind, 3);
    session.dropFilePath = (dir / "NOWHERE" / "DOOR.SYS").string();
    EXPECT_EQ(ErrorOf(ReadDoorSys), 76);
}

}  // namespace
