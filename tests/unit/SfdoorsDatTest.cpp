// SFDOORS.DAT read into the session record and written back, byte for byte, and its failure paths.
#include <gtest/gtest.h>

#include "DropFileFolder.h"
#include "SessionFields.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"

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
    // The file has to be read before the fourteen minutes pass, since they are taken off the
    // minutes it gives. Nothing is written here; each test calls the writer itself.
    void ReadAndLeave() {
        ReadSfdoorsDat(session.dropFilePath, session.dropFile);
        LeaveAfterFourteenMinutes();
    }
};

TEST_F(Sfdoors, ReadsEveryLineIntoItsFieldAndTheRestFromTheClock) {
    PutLines(kFixture);
    ReadSfdoorsDat(session.dropFilePath, session.dropFile);

    ExpectFields<std::string>({
        {&DropFileRecord::fullName, "fullName", "EDNA PRUSKE"},
        {&DropFileRecord::password, "password", "BRAMBLE"},
        {&DropFileRecord::firstName, "firstName", "EDNA"},
        {&DropFileRecord::connectSpeed, "connectSpeed", "19200"},
        {&DropFileRecord::sfDoorsLine9, "sfDoorsLine9", "FALSE"},
        {&DropFileRecord::sfDoorsLine10, "sfDoorsLine10", "TRUE"},
        {&DropFileRecord::logonTime, "logonTime", "8:30"},
        {&DropFileRecord::sfDoorsLine17, "sfDoorsLine17", "FALSE"},
        {&DropFileRecord::sfDoorsLine18, "sfDoorsLine18", "FALSE"},
        {&DropFileRecord::sfDoorsLine19, "sfDoorsLine19", "TRUE"},
        {&DropFileRecord::sfDoorsLine20, "sfDoorsLine20", "FALSE"},
        {&DropFileRecord::sfDoorsLine22, "sfDoorsLine22", "FALSE"},
        {&DropFileRecord::sfDoorsLine23, "sfDoorsLine23", "D:\\SF\\"},
        {&DropFileRecord::homePhone, "homePhone", "503-555-0142"},
        {&DropFileRecord::city, "city", "HOLLOWAY FALLS, OR"},
        {&DropFileRecord::lastCallDate, "lastCallDate", "12-21-92"},
    });

    ExpectFields<int16_t>({
        {&DropFileRecord::userRecord, "userRecord", 1042},
        {&DropFileRecord::commPort, "commPort", 2},
        {&DropFileRecord::minutesGiven, "minutesGiven", 45},
        {&DropFileRecord::timeAllowed, "timeAllowed", 60},
        {&DropFileRecord::node, "node", 3},
        {&DropFileRecord::timesOn, "timesOn", 1},
        {&DropFileRecord::logonMinute, "logonMinute", 10 * 60 + 44},  // the clock's, not line 15's
    });

    ExpectFields<bool>({
        {&DropFileRecord::localDisplay, "localDisplay", true},
        {&DropFileRecord::ansiOn, "ansiOn", true},
        {&DropFileRecord::colorOn, "colorOn", true},
        {&DropFileRecord::errorCorrected, "errorCorrected", true},
    });
    EXPECT_EQ(session.dropFile.kind, 7);

    // These fields hold 32 bits, which is why a security level of 99999 is accepted where a node
    // of 99999 is not.
    ExpectFields<int32_t>({
        {&DropFileRecord::sfDoorsLine8, "sfDoorsLine8", 1},
        {&DropFileRecord::securityLevel, "securityLevel", 110},
        {&DropFileRecord::uploads, "uploads", 17},
        {&DropFileRecord::downloads, "downloads", 2210},
        {&DropFileRecord::logonSeconds, "logonSeconds", 30600},
        {&DropFileRecord::sfDoorsLine16, "sfDoorsLine16", 3540},
        {&DropFileRecord::sfDoorsLine25, "sfDoorsLine25", 7},
        {&DropFileRecord::filesDownloadedToday, "filesDownloadedToday", 2},
        {&DropFileRecord::sfDoorsLine27, "sfDoorsLine27", 9},
        {&DropFileRecord::downloadedTodayK, "downloadedTodayK", 350},
        {&DropFileRecord::uploadTotalK, "uploadTotalK", 513},
        {&DropFileRecord::downloadTotalK, "downloadTotalK", 40960},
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
    WriteSfdoorsDat(session.dropFilePath, session.dropFile);
    EXPECT_EQ(Get(), Joined(ExpectedLines()));
    // The file goes back under the small-letter name it was found with; a second file in capitals
    // must not appear next to it.
    EXPECT_FALSE(std::filesystem::exists(dir / "SFDOORS.DAT"));

    UseName("sfdoors.dat");
    // The second round gives the same lines ending in LF alone. They must read the same, and the
    // written file must again match the first round's bytes.
    PutLines(kFixture, "\n");
    ReadAndLeave();
    WriteSfdoorsDat(session.dropFilePath, session.dropFile);
    EXPECT_EQ(Get(), Joined(ExpectedLines()));
}

// Each row changes one line of the fixture, checks the fields it names and then the line as
// written back. A null field pointer or a null written text means that the check is left out. A
// speed that rounds to 0, such as "0.4", is local and goes back as "0", while "2400 BPS" is kept
// as text. Logon seconds are cut to the minute: 32460 is 9 hours and 60 seconds, so 9:01, and
// 86399 is 23:59. Minutes are rounded, 45.5 to 46.
TEST_F(Sfdoors, LinesWithConversions) {
    struct Case {
        int line;
        const char* text;
        std::string DropFileRecord::*textField;
        const char* wantText;
        int16_t DropFileRecord::*integerField;
        int16_t wantInteger;
        const char* written;
        bool DropFileRecord::*flagField = nullptr;
        bool wantFlag = false;
    } cases[] = {
        // Speed 0 is a local login.
        {5, "0", &DropFileRecord::connectSpeed, "LOCAL", nullptr, 0, "0"},
        {5, "", &DropFileRecord::connectSpeed, "LOCAL", nullptr, 0, "0"},
        {5, "LOCAL", &DropFileRecord::connectSpeed, "LOCAL", nullptr, 0, "0"},
        {5, "0.4", &DropFileRecord::connectSpeed, "LOCAL", nullptr, 0, "0"},
        {5, " 9600 ", &DropFileRecord::connectSpeed, "9600", nullptr, 0, "9600"},
        {5, "2400 BPS", &DropFileRecord::connectSpeed, "2400 BPS", nullptr, 0, "2400 BPS"},
        // The ANSI switch goes back as it came.
        {10, "true", nullptr, nullptr, nullptr, 0, "true", &DropFileRecord::ansiOn, true},
        {10, "FALSE", nullptr, nullptr, nullptr, 0, "FALSE", &DropFileRecord::ansiOn, false},
        {10, "TRUE!", nullptr, nullptr, nullptr, 0, "TRUE!", &DropFileRecord::colorOn, false},
        // Seconds after midnight as the logon time; the seconds go back.
        {15, "30600", &DropFileRecord::logonTime, "8:30", nullptr, 0, "30600"},
        {15, "32460", &DropFileRecord::logonTime, "9:01", nullptr, 0, "32460"},
        {15, "86399", &DropFileRecord::logonTime, "23:59", nullptr, 0, "86399"},
        {15, "", &DropFileRecord::logonTime, "0:00", nullptr, 0, "0"},
        // Error correction: TRUE in any case, written back in capitals.
        {21, "True", nullptr, nullptr, nullptr, 0, "TRUE", &DropFileRecord::errorCorrected, true},
        {21, "FALSE", nullptr, nullptr, nullptr, 0, "FALSE", &DropFileRecord::errorCorrected, false},
        {21, "YES", nullptr, nullptr, nullptr, 0, "FALSE", &DropFileRecord::errorCorrected, false},
        {7, "45.5", nullptr, nullptr, &DropFileRecord::minutesGiven, 46, nullptr},
    };
    for (const Case& c : cases) {
        UseName("sfdoors.dat");
        // With is given the untouched fixture every time, so a change made for one row does not
        // carry over to the next.
        PutLines(With(kFixture, c.line, c.text));
        ReadSfdoorsDat(session.dropFilePath, session.dropFile);
        if (c.textField) {
            EXPECT_EQ(session.dropFile.*c.textField, c.wantText) << c.line << " " << c.text;
        }
        if (c.integerField) {
            EXPECT_EQ(session.dropFile.*c.integerField, c.wantInteger) << c.line << " " << c.text;
        }
        if (c.flagField) {
            EXPECT_EQ(session.dropFile.*c.flagField, c.wantFlag) << c.line << " " << c.text;
        }
        if (c.written) {
            WriteSfdoorsDat(session.dropFilePath, session.dropFile);
            EXPECT_EQ(CrLfLine(c.line), c.written) << c.line << " " << c.text;
        }
    }
}

// A FALSE line leaves the flag as it was, and the flag is what goes back.
TEST_F(Sfdoors, AFalseLineLeavesErrorCorrectionAsItWas) {
    // Starting from true is the telling case: a reader that stored the line's value would clear
    // the flag. Starting from false shows that FALSE does not set it either.
    for (bool before : {false, true}) {
        UseName("sfdoors.dat");
        PutLines(With(kFixture, 21, "FALSE"));
        // The flag is set just before the read, so the value found afterwards is either this one
        // or the reader's doing.
        session.dropFile.errorCorrected = before;
        ReadSfdoorsDat(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.errorCorrected, before);
        WriteSfdoorsDat(session.dropFilePath, session.dropFile);
        EXPECT_EQ(CrLfLine(21), before ? "TRUE" : "FALSE");
    }
}

TEST_F(Sfdoors, AShortFileIsASessionAndIsWrittenBackWithAllThirtyTwoLines) {
    std::vector<std::string> twenty(kFixture.begin(), kFixture.begin() + 20);
    PutLines(twenty);
    ReadAndLeave();
    WriteSfdoorsDat(session.dropFilePath, session.dropFile);
    std::vector<std::string> lines = ExpectedLines();
    lines.resize(20);
    for (const char* rest : {"FALSE", "", "", "0", "0", "0", "0", "0", "0", "0", "", ""}) lines.push_back(rest);
    EXPECT_EQ(Get(), Joined(lines));

    // No minimum length: 11 bytes are the caller's record number and first line, nothing else.
    UseName("sfdoors.dat");
    // The file ends in a lone CR, which must not become part of the name. The speed line is
    // missing, and a missing speed counts as local just as an empty one does.
    Put("1042\r\nEDNA\r");
    ReadSfdoorsDat(session.dropFilePath, session.dropFile);
    EXPECT_EQ(session.dropFile.userRecord, 1042);
    EXPECT_EQ(session.dropFile.fullName, "EDNA");
    EXPECT_EQ(session.dropFile.connectSpeed, "LOCAL");

    UseName("sfdoors.dat");
    // An empty file is a session too and raises no error. Having no speed makes it local.
    Put("");
    ReadSfdoorsDat(session.dropFilePath, session.dropFile);
    EXPECT_EQ(session.dropFile.connectSpeed, "LOCAL");
    WriteSfdoorsDat(session.dropFilePath, session.dropFile);
    EXPECT_EQ(Get(), "0\r\n\r\n\r\n\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n\r\n\r\n"
                     "FALSE\r\n\r\n\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n\r\n");
}

TEST_F(Sfdoors, LongLinesAndJunkAreCarriedAsTheyCame) {
    // The length shows that the city is neither cut nor refused on its way in and out.
    std::string longCity(10000, 'C');
    PutLines(With(kFixture, 32, longCity));
    ReadAndLeave();
    EXPECT_EQ(session.dropFile.city, longCity);
    WriteSfdoorsDat(session.dropFilePath, session.dropFile);
    EXPECT_EQ(Get(), Joined(With(ExpectedLines(), 32, longCity)));

    UseName("sfdoors.dat");
    // Junk must not raise an error: what cannot be read as a number becomes 0, and a speed of 0
    // makes the session local.
    Put(BinaryJunk(4096));
    ReadSfdoorsDat(session.dropFilePath, session.dropFile);
    EXPECT_EQ(session.dropFile.connectSpeed, "LOCAL");
    EXPECT_EQ(session.dropFile.userRecord, 0);
    std::string password = session.dropFile.password;
    WriteSfdoorsDat(session.dropFilePath, session.dropFile);
    EXPECT_EQ(CrLfLine(3), password);
    EXPECT_EQ(CrLfLine(33), "<none>");
}

// The largest 16-bit number is 32767, so 32768 minutes is the first value that fails, and -40000
// lies below the smallest, -32768. The level has 32 bits: 4294967295 is too large, but 99999 fits
// and is expected to give 0, meaning no error.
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
        // Reading must leave the file alone whether it fails or not, so the bytes are compared
        // after every case, the good one included.
        EXPECT_EQ(Get(), c.bytes) << c.what;
    }

    UseName("sfdoors.dat");
    // With the file gone the reader must report error 53, file not found, and not treat it like an
    // empty file, which is a valid session.
    std::filesystem::remove(file);
    EXPECT_EQ(ErrorOf(ReadSfdoorsDat), 53);
    // The record holds the kind of this format even though the read failed.
    EXPECT_EQ(session.dropFile.kind, 7);
}

}  // namespace
