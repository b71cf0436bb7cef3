// DOOR.SYS read into the session record and written back, byte for byte, and its failure paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "FakeClock.h"
#include "SessionFields.h"
#include "console/LocalScreen.h"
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

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + end;
    return bytes;
}

class DoorSys : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSession();
        ResetLocalScreen();
        std::string pattern = (fs::temp_directory_path() / "doorsys.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The BBS wrote the file in lower case; the configured path is in upper case, as start-up leaves it.
        file = dir / "door.sys";
        session.dropFilePath = (dir / "DOOR.SYS").string();
    }
    void TearDown() override {
        fs::remove_all(dir);
        ResetSession();
    }
    void Put(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    void PutLines(const std::vector<std::string>& lines, const std::string& end = "\r\n") { Put(Joined(lines, end)); }
    std::vector<std::string> FixtureWith(int line, const std::string& text) {
        std::vector<std::string> lines = kFixture;
        lines[size_t(line) - 1] = text;
        return lines;
    }
    std::string Get() {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The DoorError number ReadDoorSys throws, or 0.
    int ReadError() {
        try {
            ReadDoorSys();
        } catch (const DoorError& e) {
            return e.number;
        }
        return 0;
    }

    FakeClockScope clock;
    fs::path dir, file;
};

TEST_F(DoorSys, ReadsEveryLineIntoItsField) {
    PutLines(kFixture);
    ReadDoorSys();

    ExpectFields<std::string>({
        {&DoorSession::portName, "portName", "COM2:"},
        {&DoorSession::doorSysBaud, "doorSysBaud", "19200"},
        {&DoorSession::connectSpeed, "connectSpeed", "19200"},
        {&DoorSession::portSpeed, "portSpeed", "38400"},
        {&DoorSession::fullName, "fullName", "EDNA PRUSKE"},
        {&DoorSession::city, "city", "HOLLOWAY FALLS, OR"},
        {&DoorSession::homePhone, "homePhone", "503-555-0142"},
        {&DoorSession::dataPhone, "dataPhone", "503-555-0199"},
        {&DoorSession::password, "password", "BRAMBLE"},
        {&DoorSession::lastCallDate, "lastCallDate", "12-21-91"},
        {&DoorSession::secondsLeftText, "secondsLeftText", "3540"},
        {&DoorSession::graphicsMode, "graphicsMode", "GR"},
        {&DoorSession::expertMode, "expertMode", "N"},
        {&DoorSession::conferenceList, "conferenceList", "1,2,5,9"},
        {&DoorSession::conference, "conference", "5"},
        {&DoorSession::expirationDate, "expirationDate", "12/31/99"},
        {&DoorSession::protocol, "protocol", "Z"},
        {&DoorSession::birthDate, "birthDate", "04/11/61"},
        {&DoorSession::mainDirPath, "mainDirPath", "C:\\BBS\\MAIN\\"},
        {&DoorSession::genDirPath, "genDirPath", "C:\\BBS\\GEN\\"},
        {&DoorSession::doorSysSysopName, "doorSysSysopName", "Orvel Tamsin"},
        {&DoorSession::alias, "alias", "Bramblecat"},
        {&DoorSession::eventTime, "eventTime", "02:30"},
        {&DoorSession::doorSysLine39, "doorSysLine39", "N"},
        {&DoorSession::doorSysLine40, "doorSysLine40", "7"},
        {&DoorSession::lastFileScanDate, "lastFileScanDate", "12/20/91"},
        {&DoorSession::logonTime, "logonTime", "14:05"},
        {&DoorSession::lastCallTime, "lastCallTime", "21:17"},
        {&DoorSession::comment, "comment", "Prefers ZModem"},
    });

    ExpectFields<int16_t>({
        {&DoorSession::dropFileKind, "dropFileKind", 3},
        {&DoorSession::commPort, "commPort", 2},
        {&DoorSession::localOnly, "localOnly", 0},
        {&DoorSession::doorSysParity, "doorSysParity", 8},
        {&DoorSession::node, "node", 3},
        {&DoorSession::localDisplay, "localDisplay", -1},
        {&DoorSession::printerOn, "printerOn", 0},
        {&DoorSession::pageBell, "pageBell", -1},
        {&DoorSession::callerAlarm, "callerAlarm", 0},
        {&DoorSession::timesOn, "timesOn", 347},
        {&DoorSession::minutesGiven, "minutesGiven", 59},
        {&DoorSession::colorOn, "colorOn", -1},
        {&DoorSession::pageLength, "pageLength", 23},
        {&DoorSession::userRecord, "userRecord", 1042},
        {&DoorSession::errorCorrected, "errorCorrected", 1},
        {&DoorSession::defaultColor, "defaultColor", 7},
        {&DoorSession::timeCredits, "timeCredits", 0},
        {&DoorSession::logonMinute, "logonMinute", 845},
        {&DoorSession::maxDailyFiles, "maxDailyFiles", 9999},
        {&DoorSession::doorsOpened, "doorsOpened", 12},
        {&DoorSession::messagesLeft, "messagesLeft", 4},
    });

    ExpectFields<int32_t>({
        {&DoorSession::securityLevel, "securityLevel", 110},
        {&DoorSession::uploads, "uploads", 17},
        {&DoorSession::downloads, "downloads", 2210},
        {&DoorSession::downloadedTodayK, "downloadedTodayK", 350},
        {&DoorSession::dailyDownloadLimitK, "dailyDownloadLimitK", 2000},
        {&DoorSession::filesDownloadedToday, "filesDownloadedToday", 2},
        {&DoorSession::uploadTotalK, "uploadTotalK", 513},
        {&DoorSession::downloadTotalK, "downloadTotalK", 40960},
    });
}

// What the door gives back for the fixture when nothing but the time changed: the lines as read and
// trimmed, the date dashed, the minutes left on line 19 and the same time in seconds on line 18, and no
// 53rd line.
std::vector<std::string> ExpectedLines() {
    std::vector<std::string> lines(kFixture.begin(), kFixture.begin() + 52);
    for (std::string& line : lines) line = line.substr(line.find_first_not_of(' '));
    lines[16] = "12-21-91";
    lines[17] = "2220";
    lines[18] = "37";
    lines[19] = "GR";
    lines[49] = "Prefers ZModem";
    return lines;
}

std::string ExpectedWriteBack() { return Joined(ExpectedLines(), "\r\n"); }

TEST_F(DoorSys, WritesBackWhatItReadWithTheMinutesLeft) {
    PutLines(kFixture);
    ReadDoorSys();
    session.minutesLeft = 37;
    WriteDoorSys();
    EXPECT_EQ(Get(), ExpectedWriteBack());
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
        ReadDoorSys();
        session.minutesLeft = c.minutesLeft;
        WriteDoorSys();
        std::vector<std::string> lines = ExpectedLines();
        lines[17] = c.written18;
        lines[18] = std::to_string(c.minutesLeft);
        EXPECT_EQ(Get(), Joined(lines, "\r\n"));
    }
}

TEST_F(DoorSys, ReadsLfOnlyAndCrOnlyFilesAlike) {
    for (const char* end : {"\n", "\r"}) {
        ResetSession();
        session.dropFilePath = (dir / "DOOR.SYS").string();
        PutLines(kFixture, end);
        ReadDoorSys();
        EXPECT_EQ(session.fullName, "EDNA PRUSKE") << int(end[0]);
        EXPECT_EQ(session.messagesLeft, 4) << int(end[0]);
        session.minutesLeft = 37;
        WriteDoorSys();
        EXPECT_EQ(Get(), ExpectedWriteBack()) << int(end[0]);
    }
}

// DOS device names are the same names in small letters.
TEST_F(DoorSys, OnlyTheFourComPortsMakeARemoteCaller) {
    struct Case {
        const char* line1;
        int16_t commPort;
        int16_t localOnly;
        const char* connectSpeed;
    } cases[] = {
        {"COM1:", 1, 0, "19200"}, {"COM4:", 4, 0, "19200"},   {" COM3: ", 3, 0, "19200"},
        {"COM0:", 0, 1, "LOCAL"}, {"com2:", 2, 0, "19200"},   {"Com4:", 4, 0, "19200"},
        {"com0:", 0, 1, "LOCAL"}, {"COM2", 0, 1, "LOCAL"},
        {"COM5:", 0, 1, "LOCAL"}, {"LOCAL", 0, 1, "LOCAL"},   {"", 0, 1, "LOCAL"},
    };
    for (const Case& c : cases) {
        ResetSession();
        session.dropFilePath = (dir / "DOOR.SYS").string();
        PutLines(FixtureWith(1, c.line1));
        ReadDoorSys();
        EXPECT_EQ(session.commPort, c.commPort) << c.line1;
        EXPECT_EQ(session.localOnly, c.localOnly) << c.line1;
        EXPECT_EQ(session.connectSpeed, c.connectSpeed) << c.line1;
        EXPECT_EQ(session.doorSysBaud, "19200") << c.line1;
    }
    // A local login's port name goes back as it came.
    WriteDoorSys();
    EXPECT_EQ(Get().substr(0, 2), "\r\n");
}

TEST_F(DoorSys, LinesThatDependOnTheirText) {
    struct Case {
        int line;
        const char* text;
        std::string DoorSession::*textField;
        const char* wantText;
        int16_t DoorSession::*integerField;
        int16_t wantInteger;
    } cases[] = {
        {17, "05/17/92", &DoorSession::lastCallDate, "05-17-92", nullptr, 0},
        {17, "05-17-1992", &DoorSession::lastCallDate, "05-17-92", nullptr, 0},
        {17, "", &DoorSession::lastCallDate, "--", nullptr, 0},
        {20, "gr", &DoorSession::graphicsMode, "gr", &DoorSession::colorOn, 0},
        {20, "NG", &DoorSession::graphicsMode, "NG", &DoorSession::colorOn, 0},
        {38, "N", nullptr, nullptr, &DoorSession::errorCorrected, 0},
        {38, "y", nullptr, nullptr, &DoorSession::errorCorrected, 0},
        {44, "00:00", &DoorSession::logonTime, "00:00", &DoorSession::logonMinute, 0},
        {44, "23:59", &DoorSession::logonTime, "23:59", &DoorSession::logonMinute, 1439},
        {44, "9:05", &DoorSession::logonTime, "9:05", &DoorSession::logonMinute, 545},
        {44, "", &DoorSession::logonTime, "", &DoorSession::logonMinute, 0},
        {6, "y", nullptr, nullptr, &DoorSession::localDisplay, 0},
        {4, "2.5", nullptr, nullptr, &DoorSession::node, 2},
        {19, "45.5 minutes", nullptr, nullptr, &DoorSession::minutesGiven, 46},
    };
    for (const Case& c : cases) {
        ResetSession();
        session.dropFilePath = (dir / "DOOR.SYS").string();
        PutLines(FixtureWith(c.line, c.text));
        ReadDoorSys();
        if (c.textField) {
            EXPECT_EQ(session.*c.textField, c.wantText) << c.line << " " << c.text;
        }
        if (c.integerField) {
            EXPECT_EQ(session.*c.integerField, c.wantInteger) << c.line << " " << c.text;
        }
    }
}

TEST_F(DoorSys, WritesFlagsAndNumbersFromTheSession) {
    PutLines(kFixture);
    ReadDoorSys();
    session.localDisplay = 0;
    session.printerOn = -1;
    session.pageBell = 1;  // only -1 is on
    session.callerAlarm = -1;
    session.errorCorrected = -1;  // only exactly 1 is written as yes
    session.securityLevel = -20;
    session.minutesLeft = 0;
    session.conference = "  12 ";
    session.downloadTotalK = 2147483647;
    WriteDoorSys();

    std::map<int, std::string> changed = {{6, "N"},  {7, "Y"},  {8, "N"},   {9, "Y"},  {15, "-20"},
                                          {18, "0"}, {19, "0"}, {24, "12 "}, {38, "N"}, {49, "2147483647"}};
    std::vector<std::string> lines = ExpectedLines();
    for (const auto& [line, text] : changed) lines[size_t(line) - 1] = text;
    EXPECT_EQ(Get(), Joined(lines, "\r\n"));
}

TEST_F(DoorSys, AFileShorterThanTwelveBytesStopsWithAMessage) {
    Put("COM1:\r\n1920");  // 11 bytes
    int64_t before = clock.clock.MonotonicMs();
    try {
        ReadDoorSys();
        ADD_FAILURE() << "no stop";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    std::string message = "Error reading " + session.dropFilePath;
    EXPECT_EQ(LocalRowText(1), message + std::string(80 - message.size(), ' '));
    EXPECT_EQ(localScreen.row, 2);
    EXPECT_GE(clock.clock.MonotonicMs() - before, 2900);
    EXPECT_EQ(session.dropFileKind, 3);
    EXPECT_EQ(Get(), "COM1:\r\n1920");
}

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
        EXPECT_EQ(ReadError(), c.error) << c.what;
        EXPECT_EQ(Get(), c.bytes) << c.what;
    }
}

TEST_F(DoorSys, AMissingFileIsItsDosError) {
    EXPECT_EQ(ReadError(), 53);
    EXPECT_EQ(session.dropFileKind, 3);
    session.dropFilePath = (dir / "NOWHERE" / "DOOR.SYS").string();
    EXPECT_EQ(ReadError(), 76);
}

}  // namespace
