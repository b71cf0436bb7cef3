// Start-up's command-line and path rules, the time bookkeeping, the error log line and the farewell.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SessionFixture.h"
#include "TempFolder.h"
#include "dos/DosFiles.h"
#include "session/Endings.h"
#include "session/ErrorTrap.h"
#include "session/Session.h"
#include "terminal/Terminal.h"

namespace {

TEST(CommandLine, PathInterruptAndLocal) {
    struct Case {
        const char* line;
        const char* path;
        int irq;
        bool local;
    } cases[] = {
        {"trovd.cfg", "trovd.cfg", 0, false},
        {"  /bbs/Node1/trovd.cfg /5", "/bbs/Node1/trovd.cfg", 5, false},
        {"trovd.cfg /12", "trovd.cfg", 1, false},
        {"trovd.cfg /x", "trovd.cfg", 0, false},
        {"trovd.cfg local", "trovd.cfg", 0, true},
        {"trovd.cfg /5 LoCaL", "trovd.cfg", 5, true},
        {"/bbs/local/trovd.cfg", "/bbs/local/trovd.cfg", 0, false},
        {"/usr/local/bbs/trovd.cfg LOCALLY", "/usr/local/bbs/trovd.cfg", 0, false},
        {"LOCAL.cfg", "LOCAL.cfg", 0, false},
        {"", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLineParts parts = ParseCommandLine(c.line);
        EXPECT_EQ(parts.configPath, c.path);
        EXPECT_EQ(parts.irq, c.irq);
        EXPECT_EQ(parts.local, c.local);
    }
    setenv("IRQ", "5", 1);
    EXPECT_EQ(ParseCommandLine("trovd.cfg /%IRQ%").irq, 5);
    unsetenv("IRQ");
}

// The program's own line is taken apart when it is set, before any error handling runs: an IRQ too
// large for its number fails only at start-up, inside its handler.
TEST(CommandLine, TheProgramsOwnLineIsTakenApartWithoutFailing) {
    setenv("IRQ", "99999", 1);
    char program[] = "trovander", config[] = "/bbs/trovd.cfg", irq[] = "/%IRQ%", local[] = "local";
    char* argv[] = {program, config, irq, local};
    EXPECT_NO_THROW(SetCommandLine(4, argv));
    EXPECT_EQ(ParsedCommandLine().configPath, "/bbs/trovd.cfg");
    EXPECT_TRUE(ParsedCommandLine().local);
    EXPECT_THROW(ParseCommandLine(CommandLine()), DoorError);
    EXPECT_THROW(CheckCommandLine(), DoorError);
    unsetenv("IRQ");
    SetCommandLine(0, nullptr);
}

TEST(CommandLine, DropFilePathExpansion) {
    setenv("PCBDRIVE", "C:", 1);
    setenv("PCBDIR", "\\pcb\\", 1);
    EXPECT_EQ(ExpandDropFilePath("  %pcbdrive%%PCBDIR%pcboard.sys "), "C:\\pcb\\PCBOARD.SYS");
    unsetenv("PCBDIR");
    EXPECT_EQ(ExpandDropFilePath("%PCBDRIVE%%PCBDIR%DOOR.SYS"), "C:DOOR.SYS");
    unsetenv("PCBDRIVE");
}

TEST(ErrorLog, LineFormAndTable) {
    EXPECT_EQ(ErrorLogLine(53, 0, "12-21-1992", "10:44:05"),
              "Marlstone: ERROR #  53  in Line 0  ON 12-21-1992 AT 10:44:05\r\n");
    EXPECT_EQ(ErrorLogLine(12, -7, "01-02-2026", "23:59:59"),
              "Marlstone: ERROR #  12  in Line-7  ON 01-02-2026 AT 23:59:59\r\n");
    EXPECT_EQ(ErrorText(53), "File not found");
    EXPECT_EQ(ErrorText(75), "Path/File access error");
    EXPECT_EQ(ErrorText(12), "Undefined error");
}

using Bookkeeping = SessionFixture;

TEST_F(Bookkeeping, MinuteCountersAcrossMidnightAndLimits) {
    struct Case {
        const char* name;
        int start, logon, given, adjust, hour, minute;
        int current, inDoor, used, left;
    } cases[] = {
        {"door started 23:50, now 00:10", 1430, 1430, 60, 0, 0, 10, 1450, 20, 20, 40},
        {"logon 23:30, door after midnight", 5, 1410, 999, 0, 0, 20, 20, 15, 50, 984},
        {"logon 23:30, door before midnight", 1420, 1410, 999, 0, 0, 20, 1460, 40, 50, 959},
        {"two Time+ keys", 600, 600, 30, -10, 10, 35, 635, 35, 35, 5},
        {"never below zero", 600, 600, 10, 0, 10, 12, 612, 12, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.startMinute = int16_t(c.start);
        session.logonMinute = int16_t(c.logon);
        session.minutesGiven = int16_t(c.given);
        session.timeAdjust = int16_t(c.adjust);
        session.localDisplay = 0;  // counted also while nothing is drawn
        clock.clock.Set(c.hour, c.minute, 0);
        StatusLine(2);
        EXPECT_EQ(session.currentMinute, c.current);
        EXPECT_EQ(session.minutesInDoor, c.inDoor);
        EXPECT_EQ(session.minutesUsed, c.used);
        EXPECT_EQ(session.minutesLeft, c.left);
    }
}

TEST_F(Bookkeeping, StatusRowsOfADoorSysCaller) {
    session.node = 7;
    session.connectSpeed = "38400";
    session.errorCorrected = 1;
    session.fullName = "John Q Caller";
    session.programName = "Trovander";
    session.programVersion = " v3.5";
    session.logonTime = "10:30";
    session.logonMinute = 630;
    session.startMinute = 640;
    session.minutesGiven = 1100;
    session.lastCallDate = "12-20-92";
    session.securityLevel = 20;
    session.userRecord = 42;
    session.timesOn = 5;
    session.uploads = 3;
    session.downloads = 12;
    session.dropFileKind = kDoorSys;
    StatusLine(1);
    std::string row24 = LocalRowText(24), row25 = LocalRowText(25);
    EXPECT_EQ(row24.substr(0, 24), "7 (38400E) John Q Caller");
    EXPECT_EQ(localScreen.cells[23][0].attr, 0x4E);
    EXPECT_EQ(localScreen.cells[23][2].attr, 0x70);
    EXPECT_EQ(row24.substr(31, 14), "Trovander v3.5");
    EXPECT_EQ(row24.substr(70, 10), " 14 10:30 ");
    EXPECT_EQ(row25.substr(0, 59), "G (12-20-92)  Sec(42)=20  Times On= 5   Up:Dn=3:12         ");
    EXPECT_EQ(row25.substr(59, 21), "HOME=Help 1096 10:44 ");

    ToggleStatusHelp();
    EXPECT_EQ(LocalRowText(24).substr(2, 16), " \x18 = Add Time   ");
    EXPECT_EQ(LocalRowText(25), "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat ");
    StatusLine(2);  // the next drawing call puts the caller rows back
    EXPECT_EQ(session.statusHelpShown, 0);
    EXPECT_EQ(LocalRowText(24).substr(0, 24), "7 (38400E) John Q Caller");
}

}  // namespace

namespace {

using ErrorTrapTest = SessionFixture;

// The trap shows the error on the sysop's screen only, appends its line to MARLST.ERR (older lines kept)
// and ends the program with the error exit code.
TEST_F(ErrorTrapTest, AppendsOneLinePerFailureAndSendsTheCallerNothing) {
    TempFolder folder;
    WriteBytes("marlst.err", "an older line\r\n");
    for (int16_t number : {53, 12}) {
        try {
            ErrorTrap(number, 0);
            FAIL() << "ErrorTrap returned";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.code, 1);
        }
    }
    std::vector<std::string> lines = SplitLines(ReadBytes("marlst.err"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "an older line");
    EXPECT_EQ(lines[1].substr(0, 57), "Marlstone: ERROR #  53  in Line 0  ON 12-21-1992 AT 10:44");
    EXPECT_EQ(lines[2].substr(0, 38), "Marlstone: ERROR #  12  in Line 0  ON ");
    EXPECT_EQ(line->Received(), "");
}

}  // namespace
