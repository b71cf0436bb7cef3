// GTUSER.BBS's one line read into the session record: the level rule, the fields between the blanks,
// the speeds and the time left, and the files that lack fields or hold nothing.
#include <gtest/gtest.h>

#include "DropFileFolder.h"
#include "SessionFields.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"

namespace {

// A GTUSER.BBS as a BBS writes it: level character, names, record number, port and connect speed,
// graphics, last call, the two time limits, a flag and the logon time; blanks around the line and a
// second line that is not read.
const std::string kLine = " A EDNA PRUSKE 1042 19200,2400 ANSI 12-20-92 60 45 Y 14:00 ";

class Gtuser : public DropFileFolder {
  protected:
    Gtuser() : DropFileFolder("gtuser.bbs") {}
    void SetUp() override {
        DropFileFolder::SetUp();
        clock.clock.Set(14, 10, 0);
        StartUpValues();
    }
    // What start-up took from the configuration file before the reader runs.
    void StartUpValues() {
        session.dropFile.portName = "2";
        session.dropFile.commPort = 2;
        session.dropFile.node = 3;
    }
    void ReadLine(const std::string& line) {
        UseName("gtuser.bbs");
        StartUpValues();
        PutLines({line});
        ReadGtUserBbs(session.dropFilePath, session.dropFile);
    }
};

TEST_F(Gtuser, ReadsTheFieldsOfItsLine) {
    PutLines({kLine, "second line"});
    ReadGtUserBbs(session.dropFilePath, session.dropFile);

    ExpectFields<std::string>({
        {&DropFileRecord::firstName, "firstName", "EDNA"},
        {&DropFileRecord::lastName, "lastName", "PRUSKE"},
        {&DropFileRecord::fullName, "fullName", "EDNA PRUSKE"},
        {&DropFileRecord::portSpeed, "portSpeed", "19200"},
        {&DropFileRecord::connectSpeed, "connectSpeed", "2400"},
        {&DropFileRecord::lastCallDate, "lastCallDate", "12-20-92"},
        {&DropFileRecord::logonTime, "logonTime", "14:00"},
        {&DropFileRecord::portName, "portName", "2"},
    });

    ExpectFields<int16_t>({
        {&DropFileRecord::logonMinute, "logonMinute", 840},
        {&DropFileRecord::minutesGiven, "minutesGiven", 35},  // the smaller limit less 10 minutes since logon
        {&DropFileRecord::commPort, "commPort", 2},
        {&DropFileRecord::node, "node", 3},
    });

    ExpectFields<bool>({
        {&DropFileRecord::colorOn, "colorOn", true},
        {&DropFileRecord::localDisplay, "localDisplay", true},
    });
    EXPECT_EQ(session.dropFile.kind, 9);
    EXPECT_EQ(session.dropFile.securityLevel, 52);
}

TEST_F(Gtuser, LevelOfTheFirstCharacter) {
    struct Case {
        char first;
        int32_t level;
    } cases[] = {{'0', 62}, {'9', 53}, {'A', 52}, {'Z', 27}, {'a', 26}, {'z', 1}, {'#', 63}, {'\xC8', 63}};
    for (const Case& c : cases) {
        ReadLine(c.first + kLine.substr(2));
        EXPECT_EQ(session.dropFile.securityLevel, c.level) << c.first;
        EXPECT_EQ(session.dropFile.firstName, "EDNA") << c.first;
    }
}

TEST_F(Gtuser, NamesSpeedsAndGraphics) {
    struct Case {
        const char* line;
        const char* lastName;
        const char* fullName;
        const char* portSpeed;
        const char* connectSpeed;
        bool colorOn;
    } cases[] = {
        {"A EDNA ; 1 19200,2400 ANSI 12-20-92 60 45 Y 14:00", " ", "EDNA  ", "19200", "2400", true},
        {"A EDNA VAN;DER;BERG 1 2400 ANSI 12-20-92 60 45 Y 14:00", "VAN DER BERG", "EDNA VAN DER BERG", "preset",
         "2400", true},
        {"A EDNA PRUSKE 1 LOCAL ansi 12-20-92 60 45 Y 14:00", "PRUSKE", "EDNA PRUSKE", "preset", "LOCAL", false},
        {"A EDNA PRUSKE 1 38400,LOCAL TTY 12-20-92 60 45 Y 14:00", "PRUSKE", "EDNA PRUSKE", "38400", "LOCAL", false},
        {"A EDNA PRUSKE 1 local ANSI 12-20-92 60 45 Y 14:00", "PRUSKE", "EDNA PRUSKE", "preset", "local", true},
        {"A EDNA PRUSKE 1 ,9600 ANSI 12-20-92 60 45 Y 14:00", "PRUSKE", "EDNA PRUSKE", "", "9600", true},
    };
    for (const Case& c : cases) {
        UseName("gtuser.bbs");
        session.dropFile.portSpeed = "preset";
        PutLines({c.line});
        ReadGtUserBbs(session.dropFilePath, session.dropFile);
        EXPECT_EQ(session.dropFile.lastName, c.lastName) << c.line;
        EXPECT_EQ(session.dropFile.fullName, c.fullName) << c.line;
        EXPECT_EQ(session.dropFile.portSpeed, c.portSpeed) << c.line;
        EXPECT_EQ(session.dropFile.connectSpeed, c.connectSpeed) << c.line;
        EXPECT_EQ(session.dropFile.colorOn, c.colorOn) << c.line;
    }

    // Graphics that are not ANSI leave colour as it was.
    UseName("gtuser.bbs");
    session.dropFile.colorOn = true;
    PutLines({"A EDNA PRUSKE 1 2400 MONO 12-20-92 60 45 Y 14:00"});
    ReadGtUserBbs(session.dropFilePath, session.dropFile);
    EXPECT_TRUE(session.dropFile.colorOn);
}

TEST_F(Gtuser, TheFieldAfterTheGraphicsIsAtLeastOneCharacter) {
    // A blank last-call date: the limits are still the seventh and eighth fields.
    ReadLine("A EDNA PRUSKE 1 2400 ANSI   60 45 Y 14:00");
    EXPECT_EQ(session.dropFile.lastCallDate, "");
    EXPECT_EQ(session.dropFile.minutesGiven, 35);
    ReadLine("A EDNA PRUSKE 1 2400 ANSI X 50 40 Y 14:00");
    EXPECT_EQ(session.dropFile.lastCallDate, "X");
    EXPECT_EQ(session.dropFile.minutesGiven, 30);
}

TEST_F(Gtuser, TimeLeftIsTheSmallerLimitLessTheMinutesSinceLogon) {
    struct Case {
        const char* limits;
        const char* logon;
        int hour, minute;
        int16_t minutesGiven;
    } cases[] = {
        {"60 45", "14:00", 14, 10, 35},
        {"30 90", "14:00", 14, 10, 20},
        {"45 45", "14:10", 14, 10, 45},
        {"30 90", "23:50", 0, 10, 10},  // logged on before midnight: 20 minutes since
        {"30 90", "00:05", 0, 10, 25},
    };
    for (const Case& c : cases) {
        clock.clock.Set(c.hour, c.minute, 30);
        ReadLine(std::string("A EDNA PRUSKE 1 2400 ANSI 12-20-92 ") + c.limits + " Y " + c.logon);
        EXPECT_EQ(session.dropFile.minutesGiven, c.minutesGiven) << c.limits << " " << c.logon;
    }
}

TEST_F(Gtuser, LinesWithoutAllTheFields) {
    // Fields the line does not reach are empty.
    ReadLine("a EDNA");
    EXPECT_EQ(session.dropFile.securityLevel, 26);
    EXPECT_EQ(session.dropFile.firstName, "EDNA");
    EXPECT_EQ(session.dropFile.lastName, "");
    EXPECT_EQ(session.dropFile.fullName, "EDNA ");
    EXPECT_EQ(session.dropFile.connectSpeed, "");
    EXPECT_EQ(session.dropFile.lastCallDate, "");
    EXPECT_EQ(session.dropFile.logonTime, " EDNA");

    // An empty first line: no name, the level of a character outside the ranges.
    ReadLine("");
    EXPECT_EQ(session.dropFile.securityLevel, 63);
    EXPECT_EQ(session.dropFile.fullName, " ");

    // A file with no line at all is a read past its end.
    UseName("gtuser.bbs");
    Put("");
    EXPECT_EQ(ErrorOf(ReadGtUserBbs), 62);
}

TEST_F(Gtuser, LongLinesJunkAndNumbersTooLarge) {
    std::string longName(10000, 'N');
    ReadLine("A " + longName + " PRUSKE 1 2400 ANSI 12-20-92 60 45 Y 14:00");
    EXPECT_EQ(session.dropFile.firstName, longName);
    EXPECT_EQ(session.dropFile.minutesGiven, 35);

    UseName("gtuser.bbs");
    Put(BinaryJunk(4096));
    EXPECT_EQ(ErrorOf(ReadGtUserBbs), 0);
    EXPECT_EQ(session.dropFile.securityLevel, 63);

    struct Case {
        const char* limits;
        int error;
    } cases[] = {{"99999 45", 6}, {"60 -32768", 6}, {"60 32767", 0}, {"60 1E5", 6}};
    for (const Case& c : cases) {
        UseName("gtuser.bbs");
        std::string bytes = std::string("A EDNA PRUSKE 1 2400 ANSI 12-20-92 ") + c.limits + " Y 14:00\r\n";
        Put(bytes);
        EXPECT_EQ(ErrorOf(ReadGtUserBbs), c.error) << c.limits;
        EXPECT_EQ(Get(), bytes);
    }

    UseName("gtuser.bbs");
    std::filesystem::remove(file);
    EXPECT_EQ(ErrorOf(ReadGtUserBbs), 53);
    EXPECT_EQ(session.dropFile.kind, 9);
}

}  // namespace
