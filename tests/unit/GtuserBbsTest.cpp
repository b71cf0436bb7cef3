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
        session.portName = "2";
        session.commPort = 2;
        session.node = 3;
    }
    void ReadLine(const std::string& line) {
        UseName("gtuser.bbs");
        StartUpValues();
        PutLines({line});
        ReadGtUserBbs();
    }
};

TEST_F(Gtuser, ReadsTheFieldsOfItsLine) {
    PutLines({kLine, "second line"});
    ReadGtUserBbs();

    ExpectFields<std::string>({
        {&DoorSession::firstName, "firstName", "EDNA"},
        {&DoorSession::lastName, "lastName", "PRUSKE"},
        {&DoorSession::fullName, "fullName", "EDNA PRUSKE"},
        {&DoorSession::portSpeed, "portSpeed", "19200"},
        {&DoorSession::connectSpeed, "connectSpeed", "2400"},
        {&DoorSession::lastCallDate, "lastCallDate", "12-20-92"},
        {&DoorSession::logonTime, "logonTime", "14:00"},
        {&DoorSession::portName, "portName", "2"},
    });

    ExpectFields<int16_t>({
        {&DoorSession::dropFileKind, "dropFileKind", 9},
        {&DoorSession::colorOn, "colorOn", -1},
        {&DoorSession::logonMinute, "logonMinute", 840},
        {&DoorSession::minutesGiven, "minutesGiven", 35},  // the smaller limit less 10 minutes since logon
        {&DoorSession::localDisplay, "localDisplay", -1},
        {&DoorSession::commPort, "commPort", 2},
        {&DoorSession::node, "node", 3},
    });
    EXPECT_EQ(session.securityLevel, 52);
}

TEST_F(Gtuser, LevelOfTheFirstCharacter) {
    struct Case {
        char first;
        int32_t level;
    } cases[] = {{'0', 62}, {'9', 53}, {'A', 52}, {'Z', 27}, {'a', 26}, {'z', 1}, {'#', 63}, {'\xC8', 63}};
    for (const Case& c : cases) {
        ReadLine(c.first + kLine.substr(2));
        EXPECT_EQ(session.securityLevel, c.level) << c.first;
        EXPECT_EQ(session.firstName, "EDNA") << c.first;
    }
}

TEST_F(Gtuser, NamesSpeedsAndGraphics) {
    struct Case {
        const char* line;
        const char* lastName;
        const char* fullName;
        const char* portSpeed;
        const char* connectSpeed;
        int16_t colorOn;
    } cases[] = {
        {"A EDNA ; 1 19200,2400 ANSI 12-20-92 60 45 Y 14:00", " ", "EDNA  ", "19200", "2400", -1},
        {"A EDNA VAN;DER;BERG 1 2400 ANSI 12-20-92 60 45 Y 14:00", "VAN DER BERG", "EDNA VAN DER BERG", "preset",
         "2400", -1},
        {"A EDNA PRUSKE 1 LOCAL ansi 12-20-92 60 45 Y 14:00", "PRUSKE", "EDNA PRUSKE", "preset", "LOCAL", 0},
        {"A EDNA PRUSKE 1 38400,LOCAL TTY 12-20-92 60 45 Y 14:00", "PRUSKE", "EDNA PRUSKE", "38400", "LOCAL", 0},
        {"A EDNA PRUSKE 1 local ANSI 12-20-92 60 45 Y 14:00", "PRUSKE", "EDNA PRUSKE", "preset", "local", -1},
        {"A EDNA PRUSKE 1 ,9600 ANSI 12-20-92 60 45 Y 14:00", "PRUSKE", "EDNA PRUSKE", "", "9600", -1},
    };
    for (const Case& c : cases) {
        UseName("gtuser.bbs");
        session.portSpeed = "preset";
        PutLines({c.line});
        ReadGtUserBbs();
        EXPECT_EQ(session.lastName, c.lastName) << c.line;
        EXPECT_EQ(session.fullName, c.fullName) << c.line;
        EXPECT_EQ(session.portSpeed, c.portSpeed) << c.line;
        EXPECT_EQ(session.connectSpeed, c.connectSpeed) << c.line;
        EXPECT_EQ(session.colorOn, c.colorOn) << c.line;
    }

    // Graphics that are not ANSI leave colour as it was.
    UseName("gtuser.bbs");
    session.colorOn = -1;
    PutLines({"A EDNA PRUSKE 1 2400 MONO 12-20-92 60 45 Y 14:00"});
    ReadGtUserBbs();
    EXPECT_EQ(session.colorOn, -1);
}

TEST_F(Gtuser, TheFieldAfterTheGraphicsIsAtLeastOneCharacter) {
    // A blank last-call date: the limits are still the seventh and eighth fields.
    ReadLine("A EDNA PRUSKE 1 2400 ANSI   60 45 Y 14:00");
    EXPECT_EQ(session.lastCallDate, "");
    EXPECT_EQ(session.minutesGiven, 35);
    ReadLine("A EDNA PRUSKE 1 2400 ANSI X 50 40 Y 14:00");
    EXPECT_EQ(session.lastCallDate, "X");
    EXPECT_EQ(session.minutesGiven, 30);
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
        EXPECT_EQ(session.minutesGiven, c.minutesGiven) << c.limits << " " << c.logon;
    }
}

TEST_F(Gtuser, LinesWithoutAllTheFields) {
    // Fields the line does not reach are empty.
    ReadLine("a EDNA");
    EXPECT_EQ(session.securityLevel, 26);
    EXPECT_EQ(session.firstName, "EDNA");
    EXPECT_EQ(session.lastName, "");
    EXPECT_EQ(session.fullName, "EDNA ");
    EXPECT_EQ(session.connectSpeed, "");
    EXPECT_EQ(session.lastCallDate, "");
    EXPECT_EQ(session.logonTime, " EDNA");

    // An empty first line: no name, the level of a character outside the ranges.
    ReadLine("");
    EXPECT_EQ(session.securityLevel, 63);
    EXPECT_EQ(session.fullName, " ");

    // A file with no line at all is a read past its end.
    UseName("gtuser.bbs");
    Put("");
    EXPECT_EQ(ErrorOf(ReadGtUserBbs), 62);
}

TEST_F(Gtuser, LongLinesJunkAndNumbersTooLarge) {
    std::string longName(10000, 'N');
    ReadLine("A " + longName + " PRUSKE 1 2400 ANSI 12-20-92 60 45 Y 14:00");
    EXPECT_EQ(session.firstName, longName);
    EXPECT_EQ(session.minutesGiven, 35);

    UseName("gtuser.bbs");
    Put(BinaryJunk(4096));
    EXPECT_EQ(ErrorOf(ReadGtUserBbs), 0);
    EXPECT_EQ(session.securityLevel, 63);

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
    EXPECT_EQ(session.dropFileKind, 9);
}

}  // namespace
