// TRIBBS.SYS read into the session record and written back, byte for byte, and its failure paths.
#include <gtest/gtest.h>

#include "DropFileFolder.h"
#include "SessionFields.h"
#include "console/LocalScreen.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"

namespace {

// A TRIBBS.SYS as the BBS writes it for a remote caller, with blanks where the trimmed lines allow them
// and a lower-case ANSI answer the door does not take for yes.
const std::vector<std::string> kFixture = {
    "1042",                // 1
    "EDNA PRUSKE",         // 2
    "BRAMBLE",             // 3
    "110",                 // 4
    " N ",                 // 5
    "y",                   // 6
    "59",                  // 7
    "503-555-0142",        // 8
    "HOLLOWAY FALLS, OR",  // 9
    "04/11/61",            // 10
    "3",                   // 11
    "2",                   // 12
    "19200",               // 13
    "38400",               // 14
    " Y",                  // 15
    " Y ",                 // 16
    "The Fenwold BBS ",    // 17
    " Orvel Tamsin ",      // 18
};

// The tests share one pattern: put lines into tribbs.sys, read them into session.dropFile, and for
// the round trips write the record back and compare bytes. The constructor gives the base fixture
// the lower-case name the file has on disk.
class Tribbs : public DropFileFolder {
  protected:
    Tribbs() : DropFileFolder("tribbs.sys") {}
};

TEST_F(Tribbs, ReadsEveryLineAndTheValuesTheFileLacks) {
    session.dropFile.sysopName = "Sam Sysop";  // from the configuration
    PutLines(kFixture);
    ReadTribbsSys(session.dropFilePath, session.dropFile);

    ExpectFields<std::string>({
        {&DropFileRecord::fullName, "fullName", "EDNA PRUSKE"},
        {&DropFileRecord::firstName, "firstName", "EDNA"},
        {&DropFileRecord::password, "password", "BRAMBLE"},
        {&DropFileRecord::expertMode, "expertMode", "N"},
        {&DropFileRecord::homePhone, "homePhone", "503-555-0142"},
        {&DropFileRecord::city, "city", "HOLLOWAY FALLS, OR"},
        {&DropFileRecord::birthDate, "birthDate", "04/11/61"},
        {&DropFileRecord::connectSpeed, "connectSpeed", "19200"},
        {&DropFileRecord::portSpeed, "portSpeed", "38400"},
        {&DropFileRecord::tribbsLine15, "tribbsLine15", " Y"},
        {&DropFileRecord::boardName, "boardName", "The Fenwold BBS "},
        {&DropFileRecord::sysopName, "sysopName", "Orvel Tamsin"},
        {&DropFileRecord::logonTime, "logonTime", "10:44"},
        {&DropFileRecord::lastCallDate, "lastCallDate", "01-01-80"},
    });

    // Logon minute 644 is the 10:44 above as minutes since midnight, 10 * 60 + 44. The count of 1
    // for timesOn has no line in the file either.
    ExpectFields<int16_t>({
        {&DropFileRecord::userRecord, "userRecord", 1042},
        {&DropFileRecord::minutesGiven, "minutesGiven", 59},
        {&DropFileRecord::node, "node", 3},
        {&DropFileRecord::commPort, "commPort", 2},
        {&DropFileRecord::logonMinute, "logonMinute", 644},
        {&DropFileRecord::timesOn, "timesOn", 1},
    });

    ExpectFields<bool>({
        {&DropFileRecord::ansiOn, "ansiOn", false},
        {&DropFileRecord::errorCorrected, "errorCorrected", true},
        {&DropFileRecord::localDisplay, "localDisplay", true},
    });
    EXPECT_EQ(session.dropFile.kind, 10);
    // Checked apart from the int16_t table because the level is a wider number: 99999 is accepted
    // for it further down.
    EXPECT_EQ(session.dropFile.securityLevel, 110);
}

TEST_F(Tribbs, WritesBackWhatItReadWithTheMinutesLeftAndTheProbedAnsi) {
    const std::string before6 = "1042\r\nEDNA PRUSKE\r\nBRAMBLE\r\n110\r\nN\r\n";
    const std::string after6 =
        "\r\n37\r\n503-555-0142\r\nHOLLOWAY FALLS, OR\r\n04/11/61\r\n3\r\n2\r\n19200\r\n38400\r\n Y\r\nY\r\n"
        "The Fenwold BBS \r\nOrvel Tamsin\r\n";
    // Input with bare LF ends must give the same output as CR LF input, because writing uses CR LF
    // whatever was read.
    for (const char* end : {"\r\n", "\n"}) {
        for (bool probeFoundAnsi : {false, true}) {
            UseName("tribbs.sys");
            PutLines(kFixture, end);
            ReadTribbsSys(session.dropFilePath, session.dropFile);
            if (probeFoundAnsi) session.dropFile.ansiOn = true;
            session.dropFile.minutesLeft = 37;
            WriteTribbsSys(session.dropFilePath, session.dropFile);
            EXPECT_EQ(Get(), before6 + (probeFoundAnsi ? "Y" : "N") + after6) << probeFoundAnsi << int(end[0]);
        }
    }
    // The write must reuse the lower-case file on disk and not create a second one under the
    // upper-case name.
    EXPECT_FALSE(std::filesystem::exists(dir / "TRIBBS.SYS"));
}

TEST_F(Tribbs, ASpeedOfZeroIsALocalLogin) {
    struct Case {
        const char* line13;
        const char* line14;
        const char* connectSpeed;
        const char* portSpeed;
        const char* written13;
        const char* written14;
    } cases[] = {
        {"0", "0", "LOCAL", "LOCAL", "0", "0"},
        {"2400", "0", "2400", "2400", "2400", "2400"},
        {"0", "38400", "LOCAL", "38400", "0", "38400"},
        {"2400", "38400", "2400", "38400", "2400", "38400"},
        // Only the line "0" itself is a local login: these lines are not trimmed.
        {" 0", "0 ", " 0", "0 ", " 0", "0 "},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        UseName("tribbs.sys");
        PutLines(With(With(kFixture, 13, c.line13), 14, c.line14));
        ReadTribbsSys(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.connectSpeed, c.connectSpeed) << c.line13 << "|" << c.line14;
        EXPECT_EQ(session.dropFile.portSpeed, c.portSpeed) << c.line13 << "|" << c.line14;
        WriteTribbsSys(session.dropFilePath, session.dropFile);
        EXPECT_EQ(CrLfLine(13), c.written13) << c.line13 << "|" << c.line14;
        EXPECT_EQ(CrLfLine(14), c.written14) << c.line13 << "|" << c.line14;
    }
}

TEST_F(Tribbs, FlagsAndNamesFromTheirLines) {
    struct Case {
        int line;
        const char* text;
        // A pointer to member lets one loop check either flag, whichever line the case changes.
        bool DropFileRecord::*flag;
        bool want;
        const char* written;
    } cases[] = {
        {6, "Y", &DropFileRecord::ansiOn, true, "Y"},   {6, " Y ", &DropFileRecord::ansiOn, true, "Y"},
        {6, "N", &DropFileRecord::ansiOn, false, "N"},    {6, "YES", &DropFileRecord::ansiOn, false, "N"},
        {16, "Y", &DropFileRecord::errorCorrected, true, "Y"}, {16, "y", &DropFileRecord::errorCorrected, false, "N"},
        {16, "", &DropFileRecord::errorCorrected, false, "N"},
    };
    for (const Case& c : cases) {
        UseName("tribbs.sys");
        PutLines(With(kFixture, c.line, c.text));
        ReadTribbsSys(session.dropFilePath, session.dropFile);
        // The member access binds first, so this reads the flag that c.flag picks out of
        // session.dropFile.
        EXPECT_EQ(session.dropFile.*c.flag, c.want) << c.line << " " << c.text;
        WriteTribbsSys(session.dropFilePath, session.dropFile);
        EXPECT_EQ(CrLfLine(c.line), c.written) << c.line << " " << c.text;
    }

    // The first name is the full name's first word; no blank, or a leading one, gives none.
    struct Name {
        const char* line2;
        const char* firstName;
    } names[] = {{"EDNA MAE PRUSKE", "EDNA"}, {"EDNA", ""}, {" EDNA", ""}};
    for (const Name& n : names) {
        UseName("tribbs.sys");
        PutLines(With(kFixture, 2, n.line2));
        ReadTribbsSys(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.firstName, n.firstName) << n.line2;
        EXPECT_EQ(session.dropFile.fullName, n.line2);
    }
}

// Three lines are present and fifteen are missing. Missing numbers count as 0 and missing texts as
// empty, and the write still gives eighteen lines. The absent speeds stay empty and are not taken
// for "LOCAL", because only a real "0" means that.
TEST_F(Tribbs, AShortFileGivesEmptyValues) {
    PutLines({"1042", "EDNA PRUSKE", "BRAMBLE"});
    ReadTribbsSys(session.dropFilePath, session.dropFile);
    EXPECT_EQ(session.dropFile.securityLevel, 0);
    EXPECT_EQ(session.dropFile.minutesGiven, 0);
    EXPECT_EQ(session.dropFile.node, 0);
    EXPECT_EQ(session.dropFile.connectSpeed, "");
    EXPECT_EQ(session.dropFile.sysopName, "");
    WriteTribbsSys(session.dropFilePath, session.dropFile);
    EXPECT_EQ(Get(), "1042\r\nEDNA PRUSKE\r\nBRAMBLE\r\n0\r\n\r\nN\r\n0\r\n\r\n\r\n\r\n0\r\n0\r\n\r\n\r\n\r\nN\r\n\r\n\r\n");
}

TEST_F(Tribbs, BinaryJunkAndLongLinesGoBackAsTheyCame) {
    // Every byte value: CR and LF cut it into short lines (11, 12) and long ones; none starts with a number.
    std::string shortLine = "\x0b\x0c", longLine, first;
    // A long line starts after a CR with bytes 14 to 255 and runs on through 0 to 9 up to the next
    // LF, 242 + 10 = 252 bytes. The end-of-file mark, byte 26, lies inside it and is plain text
    // there.
    for (int b = 14; b < 256; ++b) longLine += char(b);
    for (int b = 0; b < 10; ++b) longLine += char(b), first += char(b);
    // The first junk line is bytes 0 to 9, then short and long lines alternate. The number lines
    // (1, 4, 7, 11, 12) come back as "0" and the flag lines (6, 16) as "N"; the rest return byte
    // for byte.
    const std::string junkBack = Joined({"0", shortLine, longLine, "0", longLine, "N", "0", shortLine, longLine,
                                         shortLine, "0", "0", longLine, shortLine, longLine, "N", longLine, shortLine});
    std::string longText(10000, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        std::string want;
    } cases[] = {
        {"binary junk", BinaryJunk(256 * 40), junkBack},
        {"a city of 10,000 characters", Joined(With(kFixture, 9, longText)),
         Joined(With(With(With(With(With(With(kFixture, 5, "N"), 6, "N"), 7, "0"), 9, longText), 16, "Y"), 18,
                     "Orvel Tamsin"))},
    };
    for (const Case& c : cases) {
        UseName("tribbs.sys");
        Put(c.bytes);
        ASSERT_EQ(ErrorOf(ReadTribbsSys), 0) << c.what;
        WriteTribbsSys(session.dropFilePath, session.dropFile);
        EXPECT_EQ(Get(), c.want) << c.what;
    }
}

// Error 6 is an overflow and 53 a file not found. The 16-bit values end at 32767, so 32768 fails.
// The level is 32 bits wide and fails only from 2147483648. Fractions are rounded before the range
// check, so -32768.4 becomes -32768 and fits.
TEST_F(Tribbs, NumbersTooLargeAndMissingFilesAreRunTimeErrors) {
    struct Case {
        const char* what;
        int line;
        std::string text;
        int error;
    } cases[] = {
        {"user record 32768", 1, "32768", 6},
        {"level 2147483648", 4, "2147483648", 6},
        {"level 99999 fits", 4, "99999", 0},
        {"minutes 99999", 7, "99999", 6},
        {"node 99999", 11, "99999", 6},
        {"port of 10,000 digits", 12, std::string(10000, '7'), 6},
        {"user record 32767 fits", 1, "32767", 0},
        {"minutes -32768.4 fits", 7, "-32768.4", 0},
    };
    for (const Case& c : cases) {
        UseName("tribbs.sys");
        std::string bytes = Joined(With(kFixture, c.line, c.text));
        Put(bytes);
        EXPECT_EQ(ErrorOf(ReadTribbsSys), c.error) << c.what;
        // Reading must leave the file as it was, whether it succeeds or fails.
        EXPECT_EQ(Get(), bytes) << c.what;
    }
    std::filesystem::remove(file);
    EXPECT_EQ(ErrorOf(ReadTribbsSys), 53);
}

}  // namespace
