// SFDOORS.DAT read into the session record and written back, byte for byte, and its failure paths.
#include <gtest/gtest.h>

#include "DropFileFolder.h"
#include "SessionFields.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"
#include "terminal/Terminal.h"

namespace {

// An SFDOORS.DAT as a BBS writes it for a remote caller at 19200 on COM2, node 3, logged on at 8:30,
// with a few values padded with blanks and a 33rd line the door has no business with.
const std::vector<std::string> kFixture = {
    "1042",                // 1
    "EDNA PRUSKE",         // 2
    "BRAMBLE",             // 3
    "EDNA",                // 4
    "19200",               // 5
    "2",                   // 6
    " 45 ",                // 7
    "1",                   // 8
    "FALSE",               // 9
    "TRUE",                // 10
    "110",                 // 11
    "17",                  // 12
    "2210",                // 13
    "60",                  // 14
    "30600",               // 15
    "3540",                // 16
    "FALSE",               // 17
    "FALSE",               // 18
    "TRUE",                // 19
    "FALSE",               // 20
    "TRUE",                // 21
    "FALSE",               // 22
    "D:\\SF\\",            // 23
    "3",                   // 24
    "7",                   // 25
    "2",                   // 26
    "9",                   // 27
    "350",                 // 28
    "513",                 // 29
    "40960",               // 30
    "  503-555-0142",      // 31
    "HOLLOWAY FALLS, OR",  // 32
    "another door's line",  // 33
};

class Sfdoors : public DropFileFolder {
  protected:
    Sfdoors() : DropFileFolder("sfdoors.dat") {}
    void ReadAndLeave() {
        ReadSfdoorsDat();
        LeaveAfterFourteenMinutes();
    }
};

TEST_F(Sfdoors, ReadsEveryLineIntoItsFieldAndTheRestFromTheClock) {
    PutLines(kFixture);
    ReadSfdoorsDat();

    ExpectFields<std::string>({
        {&DoorSession::fullName, "fullName", "EDNA PRUSKE"},
        {&DoorSession::password, "password", "BRAMBLE"},
        {&DoorSession::firstName, "firstName", "EDNA"},
        {&DoorSession::connectSpeed, "connectSpeed", "19200"},
        {&DoorSession::sfDoorsLine9, "sfDoorsLine9", "FALSE"},
        {&DoorSession::sfDoorsLine10, "sfDoorsLine10", "TRUE"},
        {&DoorSession::logonTime, "logonTime", "8:30"},
        {&DoorSession::sfDoorsLine17, "sfDoorsLine17", "FALSE"},
        {&DoorSession::sfDoorsLine18, "sfDoorsLine18", "FALSE"},
        {&DoorSession::sfDoorsLine19, "sfDoorsLine19", "TRUE"},
        {&DoorSession::sfDoorsLine20, "sfDoorsLine20", "FALSE"},
        {&DoorSession::sfDoorsLine22, "sfDoorsLine22", "FALSE"},
        {&DoorSession::sfDoorsLine23, "sfDoorsLine23", "D:\\SF\\"},
        {&DoorSession::homePhone, "homePhone", "503-555-0142"},
        {&DoorSession::city, "city", "HOLLOWAY FALLS, OR"},
        {&DoorSession::lastCallDate, "lastCallDate", "12-21-92"},
    });

    ExpectFields<int16_t>({
        {&DoorSession::dropFileKind, "dropFileKind", 7},
        {&DoorSession::localDisplay, "localDisplay", -1},
        {&DoorSession::userRecord, "userRecord", 1042},
        {&DoorSession::commPort, "commPort", 2},
        {&DoorSession::minutesGiven, "minutesGiven", 45},
        {&DoorSession::ansiOn, "ansiOn", -1},
        {&DoorSession::colorOn, "colorOn", -1},
        {&DoorSession::timeAllowed, "timeAllowed", 60},
        {&DoorSession::errorCorrected, "errorCorrected", 1},
        {&DoorSession::node, "node", 3},
        {&DoorSession::timesOn, "timesOn", 1},
        {&DoorSession::logonMinute, "logonMinute", 10 * 60 + 44},  // the clock's, not line 15's
    });

    ExpectFields<int32_t>({
        {&DoorSession::sfDoorsLine8, "sfDoorsLine8", 1},
        {&DoorSession::securityLevel, "securityLevel", 110},
        {&DoorSession::uploads, "uploads", 17},
        {&DoorSession::downloads, "downloads", 2210},
        {&DoorSession::logonSeconds, "logonSeconds", 30600},
        {&DoorSession::sfDoorsLine16, "sfDoorsLine16", 3540},
        {&DoorSession::sfDoorsLine25, "sfDoorsLine25", 7},
        {&DoorSession::filesDownloadedToday, "filesDownloadedToday", 2},
        {&DoorSession::sfDoorsLine27, "sfDoorsLine27", 9},
        {&DoorSession::downloadedTodayK, "downloadedTodayK", 350},
        {&DoorSession::uploadTotalK, "uploadTotalK", 513},
        {&DoorSession::downloadTotalK, "downloadTotalK", 40960},
    });
}

// What the door gives back for the fixture when the sysop changed nothing: the lines trimmed, the minutes
// left (45 - 14 in the door) on line 7, and no 33rd line.
std::vector<std::string> ExpectedLines() {
    std::vector<std::string> lines(kFixture.begin(), kFixture.begin() + 32);
    lines[6] = "31";
    lines[30] = "503-555-0142";
    return lines;
}

TEST_F(Sfdoors, WritesBackWhatItReadWithTheMinutesLeft) {
    PutLines(kFixture);
    ReadAndLeave();
    WriteSfdoorsDat();
    EXPECT_EQ(Get(), Joined(ExpectedLines()));
    EXPECT_FALSE(std::filesystem::exists(dir / "SFDOORS.DAT"));

    UseName("sfdoors.dat");
    PutLines(kFixture, "\n");
    ReadAndLeave();
    WriteSfdoorsDat();
    EXPECT_EQ(Get(), Joined(ExpectedLines()));
}

TEST_F(Sfdoors, LinesWithConversions) {
    struct Case {
        int line;
        const char* text;
        std::string DoorSession::*textField;
        const char* wantText;
        int16_t DoorSession::*integerField;
        int16_t wantInteger;
        const char* written;
    } cases[] = {
        // Speed 0 is a local login.
        {5, "0", &DoorSession::connectSpeed, "LOCAL", nullptr, 0, "0"},
        {5, "", &DoorSession::connectSpeed, "LOCAL", nullptr, 0, "0"},
        {5, "LOCAL", &DoorSession::connectSpeed, "LOCAL", nullptr, 0, "0"},
        {5, "0.4", &DoorSession::connectSpeed, "LOCAL", nullptr, 0, "0"},
        {5, " 9600 ", &DoorSession::connectSpeed, "9600", nullptr, 0, "9600"},
        {5, "2400 BPS", &DoorSession::connectSpeed, "2400 BPS", nullptr, 0, "2400 BPS"},
        // The ANSI switch goes back as it came.
        {10, "true", nullptr, nullptr, &DoorSession::ansiOn, -1, "true"},
        {10, "FALSE", nullptr, nullptr, &DoorSession::ansiOn, 0, "FALSE"},
        {10, "TRUE!", nullptr, nullptr, &DoorSession::colorOn, 0, "TRUE!"},
        // Seconds after midnight as the logon time; the seconds go back.
        {15, "30600", &DoorSession::logonTime, "8:30", nullptr, 0, "30600"},
        {15, "32460", &DoorSession::logonTime, "9:01", nullptr, 0, "32460"},
        {15, "86399", &DoorSession::logonTime, "23:59", nullptr, 0, "86399"},
        {15, "", &DoorSession::logonTime, "0:00", nullptr, 0, "0"},
        // Error correction: TRUE in any case, written back in capitals.
        {21, "True", nullptr, nullptr, &DoorSession::errorCorrected, 1, "TRUE"},
        {21, "FALSE", nullptr, nullptr, &DoorSession::errorCorrected, 0, "FALSE"},
        {21, "YES", nullptr, nullptr, &DoorSession::errorCorrected, 0, "FALSE"},
        {7, "45.5", nullptr, nullptr, &DoorSession::minutesGiven, 46, nullptr},
    };
    for (const Case& c : cases) {
        UseName("sfdoors.dat");
        PutLines(With(kFixture, c.line, c.text));
        ReadSfdoorsDat();
        if (c.textField) {
            EXPECT_EQ(session.*c.textField, c.wantText) << c.line << " " << c.text;
        }
        if (c.integerField) {
            EXPECT_EQ(session.*c.integerField, c.wantInteger) << c.line << " " << c.text;
        }
        if (c.written) {
            WriteSfdoorsDat();
            EXPECT_EQ(CrLfLine(c.line), c.written) << c.line << " " << c.text;
        }
    }
}

TEST_F(Sfdoors, OnlyExactlyOneIsWrittenAsErrorCorrected) {
    PutLines(With(kFixture, 21, "FALSE"));
    session.errorCorrected = -1;  // a FALSE line leaves the field as it was
    ReadSfdoorsDat();
    EXPECT_EQ(session.errorCorrected, -1);
    WriteSfdoorsDat();
    EXPECT_EQ(CrLfLine(21), "FALSE");
}

TEST_F(Sfdoors, AShortFileIsASessionAndIsWrittenBackWithAllThirtyTwoLines) {
    std::vector<std::string> twenty(kFixture.begin(), kFixture.begin() + 20);
    PutLines(twenty);
    ReadAndLeave();
    WriteSfdoorsDat();
    std::vector<std::string> lines = ExpectedLines();
    lines.resize(20);
    for (const char* rest : {"FALSE", "", "", "0", "0", "0", "0", "0", "0", "0", "", ""}) lines.push_back(rest);
    EXPECT_EQ(Get(), Joined(lines));

    // No minimum length: 11 bytes are the caller's record number and first line, nothing else.
    UseName("sfdoors.dat");
    Put("1042\r\nEDNA\r");
    ReadSfdoorsDat();
    EXPECT_EQ(session.userRecord, 1042);
    EXPECT_EQ(session.fullName, "EDNA");
    EXPECT_EQ(session.connectSpeed, "LOCAL");

    UseName("sfdoors.dat");
    Put("");
    ReadSfdoorsDat();
    EXPECT_EQ(session.connectSpeed, "LOCAL");
    WriteSfdoorsDat();
    EXPECT_EQ(Get(), "0\r\n\r\n\r\n\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n\r\n\r\n"
                     "FALSE\r\n\r\n\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n");
}

TEST_F(Sfdoors, LongLinesAndJunkAreCarriedAsTheyCame) {
    std::string longCity(10000, 'C');
    PutLines(With(kFixture, 32, longCity));
    ReadAndLeave();
    EXPECT_EQ(session.city, longCity);
    WriteSfdoorsDat();
    EXPECT_EQ(Get(), Joined(With(ExpectedLines(), 32, longCity)));

    UseName("sfdoors.dat");
    Put(BinaryJunk(4096));
    ReadSfdoorsDat();
    EXPECT_EQ(session.connectSpeed, "LOCAL");
    EXPECT_EQ(session.userRecord, 0);
    std::string password = session.password;
    WriteSfdoorsDat();
    EXPECT_EQ(CrLfLine(3), password);
    EXPECT_EQ(CrLfLine(33), "<none>");
}

TEST_F(Sfdoors, BadFilesAreRunTimeErrorsAndChangeNothingOnDisk) {
    struct Case {
        const char* what;
        std::string bytes;
        int error;
    } cases[] = {
        {"minutes 32768", Joined(With(kFixture, 7, "32768")), 6},
        {"port -40000", Joined(With(kFixture, 6, "-40000")), 6},
        {"node 99999", Joined(With(kFixture, 24, "99999")), 6},
        {"level 4294967295", Joined(With(kFixture, 11, "4294967295")), 6},
        {"logon 10,000 digits", Joined(With(kFixture, 15, std::string(10000, '9'))), 6},
        {"level 99999 fits", Joined(With(kFixture, 11, "99999")), 0},
    };
    for (const Case& c : cases) {
        UseName("sfdoors.dat");
        Put(c.bytes);
        EXPECT_EQ(ErrorOf(ReadSfdoorsDat), c.error) << c.what;
        EXPECT_EQ(Get(), c.bytes) << c.what;
    }

    UseName("sfdoors.dat");
    std::filesystem::remove(file);
    EXPECT_EQ(ErrorOf(ReadSfdoorsDat), 53);
    EXPECT_EQ(session.dropFileKind, 7);
}

}  // namespace
