// DORINFOx.DEF read into the session record and written back, byte for byte, and its failure paths.
#include <gtest/gtest.h>

#include "DropFileFolder.h"
#include "SessionFields.h"
#include "console/LocalScreen.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"

namespace {

// A DORINFO3.DEF as a BBS writes it for a remote caller on node 3: the board name padded with blanks,
// the level and minutes with the blank of their sign, and a 13th line.
const std::vector<std::string> kFixture = {
    "  FENWOLD BBS  ",     // 1
    "ORVEL",               // 2
    "TAMSIN",              // 3
    "COM2",                // 4
    "19200 BAUD,N,8,1",    // 5
    " 0",                  // 6
    "EDNA",                // 7
    "PRUSKE",              // 8
    "HOLLOWAY FALLS, OR",  // 9
    "1",                   // 10
    " 110",                // 11
    " 59",                 // 12
    "-1",                  // 13
};

class Dorinfo : public DropFileFolder {
  protected:
    // The 3 in the name matters: the file has no line for the node, so the reader takes it from
    // here.
    Dorinfo() : DropFileFolder("dorinfo3.def") {}
};

// What the file lacks is filled in all the same: the node from the file name, the logon time, a
// last call date of "01-01-80" and a count of 1 for timesOn.
TEST_F(Dorinfo, ReadsEveryLineAndTheValuesTheFileLacks) {
    PutLines(kFixture);
    ReadDorinfo(session.dropFilePath, session.dropFile);

    ExpectFields<std::string>({
        {&DropFileRecord::boardName, "boardName", "  FENWOLD BBS  "},
        {&DropFileRecord::dorinfoSysopFirst, "dorinfoSysopFirst", "ORVEL"},
        {&DropFileRecord::dorinfoSysopLast, "dorinfoSysopLast", "TAMSIN"},
        {&DropFileRecord::portName, "portName", "COM2"},
        {&DropFileRecord::baudLine, "baudLine", "19200 BAUD,N,8,1"},
        {&DropFileRecord::connectSpeed, "connectSpeed", "19200"},
        {&DropFileRecord::portSpeed, "portSpeed", "19200"},
        {&DropFileRecord::doorSysLine40, "doorSysLine40", " 0"},
        {&DropFileRecord::firstName, "firstName", "EDNA"},
        {&DropFileRecord::lastName, "lastName", "PRUSKE"},
        {&DropFileRecord::fullName, "fullName", "EDNA PRUSKE"},
        {&DropFileRecord::city, "city", "HOLLOWAY FALLS, OR"},
        {&DropFileRecord::graphicsMode, "graphicsMode", "1"},
        {&DropFileRecord::dorinfoLine13, "dorinfoLine13", "-1"},
        {&DropFileRecord::logonTime, "logonTime", "10:44"},
        {&DropFileRecord::lastCallDate, "lastCallDate", "01-01-80"},
    });

    // logonMinute is the minute of the day of the "10:44" above: 10 * 60 + 44 = 644.
    ExpectFields<int16_t>({
        {&DropFileRecord::commPort, "commPort", 2},
        {&DropFileRecord::minutesGiven, "minutesGiven", 59},
        {&DropFileRecord::node, "node", 3},
        {&DropFileRecord::logonMinute, "logonMinute", 644},
        {&DropFileRecord::timesOn, "timesOn", 1},
    });

    ExpectFields<bool>({
        {&DropFileRecord::localOnly, "localOnly", false},
        {&DropFileRecord::colorOn, "colorOn", true},
        {&DropFileRecord::localDisplay, "localDisplay", true},
    });
    EXPECT_EQ(session.dropFile.kind, 6);
    EXPECT_EQ(session.dropFile.securityLevel, 110);
}

TEST_F(Dorinfo, WritesBackWhatItReadWithTheMinutesLeft) {
    // The board name without its blanks, level and minutes with the blank of the sign whether or not the
    // BBS wrote one; a 13th line only when there is one, whatever the line ends of the file read.
    const std::string twelve =
        "FENWOLD BBS\r\nORVEL\r\nTAMSIN\r\nCOM2\r\n19200 BAUD,N,8,1\r\n 0\r\nEDNA\r\nPRUSKE\r\n"
        "HOLLOWAY FALLS, OR\r\n1\r\n 110\r\n 37\r\n";
    std::vector<std::string> unsigned12(kFixture.begin(), kFixture.begin() + 12);
    unsigned12[10] = "110";
    unsigned12[11] = "59";
    // An empty 13th line counts as none, so nothing is written for it, and a line after the 13th
    // is not kept.
    struct Case {
        const char* what;
        std::string bytes;
        std::string want;
    } cases[] = {
        {"13 lines", Joined(kFixture), twelve + "-1\r\n"},
        {"13 lines, LF only", Joined(kFixture, "\n"), twelve + "-1\r\n"},
        {"13 lines, CR only", Joined(kFixture, "\r"), twelve + "-1\r\n"},
        {"12 lines without the blanks", Joined(unsigned12), twelve},
        {"an empty 13th line", Joined(With(kFixture, 13, "")), twelve},
        {"a 14th line is dropped", Joined(With(kFixture, 14, "more")), twelve + "-1\r\n"},
    };
    for (const Case& c : cases) {
        UseName("dorinfo3.def");
        Put(c.bytes);
        ReadDorinfo(session.dropFilePath, session.dropFile);
        session.dropFile.minutesLeft = 37;
        WriteDorinfo(session.dropFilePath, session.dropFile);
        EXPECT_EQ(Get(), c.want) << c.what;
    }
    // The rewrite has to land in the file with the small letters instead of making a second one in
    // capitals.
    EXPECT_FALSE(std::filesystem::exists(dir / "DORINFO3.DEF"));
}

// The minus takes the place of the sign blank: -5 is written as "-5", while 0 becomes " 0".
TEST_F(Dorinfo, NegativeNumbersCarryTheirSign) {
    PutLines(kFixture);
    ReadDorinfo(session.dropFilePath, session.dropFile);
    session.dropFile.securityLevel = -5;
    session.dropFile.minutesLeft = 0;
    WriteDorinfo(session.dropFilePath, session.dropFile);
    EXPECT_EQ(Get(), Joined({"FENWOLD BBS", "ORVEL", "TAMSIN", "COM2", "19200 BAUD,N,8,1", " 0", "EDNA", "PRUSKE",
                             "HOLLOWAY FALLS, OR", "1", "-5", " 0", "-1"}));
}

TEST_F(Dorinfo, PortAndSpeedDecideTheLine) {
    struct Case {
        const char* line4;
        const char* line5;
        int16_t commPort;
        bool localOnly;
        const char* connectSpeed;
        const char* writtenLine4;
    } cases[] = {
        {"COM0", "0 BAUD,N,8,1", 1, true, "LOCAL", "COM0"},
        {"COM0", "38400", 1, true, "LOCAL", "COM0"},
        {"COM1", "2400 BAUD,N,8,1", 1, false, "2400", "COM1"},
        {"COM4", "2400 BAUD,N,8,1", 4, false, "2400", "COM4"},
        {"COM5", "2400 BAUD,N,8,1", 1, false, "2400", "COM5"},
        // DOS device names are the same names in small letters; a local login goes back as "COM0".
        {"com2", "2400 BAUD,N,8,1", 2, false, "2400", "com2"},
        {"Com0", "2400 BAUD,N,8,1", 1, true, "LOCAL", "COM0"},
        {"COM2 ", "2400 BAUD,N,8,1", 1, false, "2400", "COM2 "},
        {"", "2400 BAUD,N,8,1", 1, false, "2400", ""},
        // No blank on line 5: no speed at all, and a remote caller.
        {"COM3", "38400", 3, false, "", "COM3"},
        // The speed is what stands before the first blank, empty when the line starts with one.
        {"COM3", " 38400 BAUD", 3, false, "", "COM3"},
    };
    for (const Case& c : cases) {
        UseName("dorinfo3.def");
        PutLines(With(With(kFixture, 4, c.line4), 5, c.line5));
        ReadDorinfo(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.commPort, c.commPort) << c.line4 << "|" << c.line5;
        EXPECT_EQ(session.dropFile.localOnly, c.localOnly) << c.line4 << "|" << c.line5;
        EXPECT_EQ(session.dropFile.connectSpeed, c.connectSpeed) << c.line4 << "|" << c.line5;
        // The file has a single speed, so portSpeed must equal connectSpeed, even when that is
        // "LOCAL" or empty.
        EXPECT_EQ(session.dropFile.portSpeed, c.connectSpeed) << c.line4 << "|" << c.line5;
        WriteDorinfo(session.dropFilePath, session.dropFile);
        EXPECT_EQ(CrLfLine(4), c.writtenLine4) << c.line4 << "|" << c.line5;
        EXPECT_EQ(CrLfLine(5), c.line5);
    }
}

// The lines are the same in each case, so the name alone decides. A digit from 1 to 9 before the
// dot is the node; no digit, a 0 or a letter gives node 1.
TEST_F(Dorinfo, NodeFromTheFileName) {
    struct Case {
        const char* name;
        int16_t node;
    } cases[] = {
        {"dorinfo1.def", 1}, {"dorinfo3.def", 3}, {"dorinfo9.def", 9},
        {"dorinfo.def", 1},  {"dorinfo0.def", 1}, {"dorinfoa.def", 1},
    };
    for (const Case& c : cases) {
        UseName(c.name);
        PutLines(kFixture);
        ReadDorinfo(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.node, c.node) << c.name;
    }
}

// The line is compared as text after its leading blanks are cut. As numbers, "0 " and "00" would
// be zero too, yet both leave colour on.
TEST_F(Dorinfo, OnlyAZeroGraphicsLineTurnsColourOff) {
    struct Case {
        const char* line10;
        bool colorOn;
    } cases[] = {{"0", false}, {"  0", false}, {"0 ", true}, {"1", true}, {"2", true}, {"", true}, {"00", true}};
    for (const Case& c : cases) {
        UseName("dorinfo3.def");
        PutLines(With(kFixture, 10, c.line10));
        ReadDorinfo(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.colorOn, c.colorOn) << "[" << c.line10 << "]";
    }
}

// Lines that are not there read as empty ones and raise no error, unlike in DOOR.SYS, where a
// short file gives 62.
TEST_F(Dorinfo, AShortFileGivesEmptyValues) {
    PutLines({"FENWOLD BBS", "ORVEL", "TAMSIN"});
    ReadDorinfo(session.dropFilePath, session.dropFile);
    EXPECT_EQ(session.dropFile.portName, "");
    EXPECT_EQ(session.dropFile.commPort, 1);
    EXPECT_EQ(session.dropFile.connectSpeed, "");
    // Two empty names with the joining blank between them.
    EXPECT_EQ(session.dropFile.fullName, " ");
    EXPECT_EQ(session.dropFile.securityLevel, 0);
    EXPECT_EQ(session.dropFile.minutesGiven, 0);
    EXPECT_TRUE(session.dropFile.colorOn);
    WriteDorinfo(session.dropFilePath, session.dropFile);
    EXPECT_EQ(Get(), "FENWOLD BBS\r\nORVEL\r\nTAMSIN\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n 0\r\n 0\r\n");
}

TEST_F(Dorinfo, BinaryJunkAndLongLinesGoBackAsTheyCame) {
    // Every byte value: CR and LF cut it into short and long lines, none of which starts with a number.
    std::string junk = BinaryJunk(256 * 40);
    std::vector<std::string> expected;
    {
        // The bytes run from 0 to 255 and start again, so the line that begins after CR (13) holds
        // 14 to 255 and then 0 to 9 of the next round, up to LF (10): 252 characters.
        std::string longLine;
        for (int b = 14; b < 256; ++b) longLine += char(b);
        for (int b = 0; b < 10; ++b) longLine += char(b);
        // Built byte by byte because it begins with a zero byte, which would end a string literal
        // at once.
        std::string first;
        for (int b = 0; b < 10; ++b) first += char(b);
        expected = {first};
        for (int n = 2; n <= 13; ++n) expected.push_back(n % 2 == 0 ? std::string("\x0b\x0c") : longLine);
        expected[10] = " 0";
        expected[11] = " 0";
    }
    std::string longName(10000, 'N');
    struct Case {
        const char* what;
        std::string bytes;
        std::string want;
    } cases[] = {
        {"binary junk", junk, Joined(expected)},
        {"a name of 10,000 characters", Joined(With(kFixture, 7, longName)),
         Joined(With(With(With(kFixture, 1, "FENWOLD BBS"), 7, longName), 12, " 0"))},
    };
    for (const Case& c : cases) {
        UseName("dorinfo3.def");
        Put(c.bytes);
        // Stops the test here on an error, since writing after a failed read would prove nothing.
        ASSERT_EQ(ErrorOf(ReadDorinfo), 0) << c.what;
        WriteDorinfo(session.dropFilePath, session.dropFile);
        EXPECT_EQ(Get(), c.want) << c.what;
    }
}

TEST_F(Dorinfo, NumbersTooLargeAndMissingFilesAreRunTimeErrors) {
    // The cases sit on both sides of the limits: -32768 and 2147483647 still fit, one more than
    // the largest value does not. 32767.5 fails because it rounds to 32768.
    struct Case {
        const char* what;
        std::string bytes;
        int error;
    } cases[] = {
        {"level 2147483648", Joined(With(kFixture, 11, "2147483648")), 6},
        {"level of 10,000 digits", Joined(With(kFixture, 11, std::string(10000, '9'))), 6},
        {"minutes 32768", Joined(With(kFixture, 12, "32768")), 6},
        {"minutes 32767.5", Joined(With(kFixture, 12, "32767.5")), 6},
        {"minutes -32768 fits", Joined(With(kFixture, 12, "-32768")), 0},
        {"level 2147483647 fits", Joined(With(kFixture, 11, "2147483647")), 0},
    };
    for (const Case& c : cases) {
        UseName("dorinfo3.def");
        Put(c.bytes);
        EXPECT_EQ(ErrorOf(ReadDorinfo), c.error) << c.what;
        EXPECT_EQ(Get(), c.bytes) << c.what;
    }
    // With the file gone the folder is still there, so the error is 53 and not the 76 of a missing
    // folder.
    std::filesystem::remove(file);
    EXPECT_EQ(ErrorOf(ReadDorinfo), 53);
    EXPECT_EQ(session.dropFile.kind, 6);
}

}  // namespace
