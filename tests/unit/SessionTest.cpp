// Start-up's command-line and path rules, the time bookkeeping, the error log line, the farewell and
// the refusal of a local session on the caller's line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "SessionFixture.h"
#include "TempFolder.h"
#include "dos/DosFiles.h"
#include "dropfiles/DropFileTable.h"
#include "errors/Endings.h"
#include "errors/ErrorTrap.h"
#include "errors/Notice.h"
#include "session/CommandLine.h"
#include "session/ConfigFile.h"
#include "session/LocalRefusal.h"
#include "terminal/StatusLine.h"
#include "terminal/TerminalState.h"

namespace {

// Only the first digit after the slash counts, so "/12" gives 1, and a character that is no digit
// leaves 0. The word local counts in any case but only as a whole word after the path: "LOCALLY"
// is ignored, a folder called local stays part of the path, and a first word "LOCAL.cfg" is simply
// the path. An empty line gives an empty path rather than an error.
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
    // Variables between percent signs are replaced before the digit is looked for, so "/%IRQ%"
    // reads as "/5". The environment belongs to the whole process, so the variable is taken out
    // again before other tests run.
    setenv("IRQ", "5", 1);
    EXPECT_EQ(ParseCommandLine("trovd.cfg /%IRQ%").irq, 5);
    unsetenv("IRQ");
}

// The program's own line is taken apart when it is set, before any error handling runs: an IRQ too
// large for its number fails only at start-up, inside its handler.
TEST(CommandLine, TheProgramsOwnLineIsTakenApartWithoutFailing) {
    // The value of a variable is not cut to one digit as a typed "/12" is: 99999 reaches the
    // number conversion whole and is too large for it, which is what makes the later parse fail.
    setenv("IRQ", "99999", 1);
    // These are arrays and not string literals because argv holds pointers to writable char.
    char program[] = "trovander", config[] = "/bbs/trovd.cfg", irq[] = "/%IRQ%", local[] = "local";
    char* argv[] = {program, config, irq, local};
    // Setting the line must survive the bad IRQ and still give the path and the local switch,
    // since both are wanted before the error can be reported. The first argument, the program's
    // name, is not part of the path.
    EXPECT_NO_THROW(SetCommandLine(4, argv));
    EXPECT_EQ(ParsedCommandLine().configPath, "/bbs/trovd.cfg");
    EXPECT_TRUE(ParsedCommandLine().local);
    // The same text fails when it is parsed directly and when start-up checks it, which shows that
    // the error was put off and not lost.
    EXPECT_THROW(ParseCommandLine(CommandLine()), DoorError);
    EXPECT_THROW(CheckCommandLine(), DoorError);
    unsetenv("IRQ");
    // The command line is kept between calls, so it is emptied here; otherwise a later test would
    // find this one's path and local switch.
    SetCommandLine(0, nullptr);
}

// Variable names match in any case and the outer blanks go. The values keep their own case, so
// "\pcb\" stays small, while the typed file name comes out in capitals.
TEST(CommandLine, DropFilePathExpansion) {
    setenv("PCBDRIVE", "C:", 1);
    setenv("PCBDIR", "\\pcb\\", 1);
    EXPECT_EQ(ExpandDropFilePath("  %pcbdrive%%PCBDIR%pcboard.sys "), "C:\\pcb\\PCBOARD.SYS");
    unsetenv("PCBDIR");
    // A variable that is not set expands to nothing, leaving just the drive in front of the name.
    EXPECT_EQ(ExpandDropFilePath("%PCBDRIVE%%PCBDIR%DOOR.SYS"), "C:DOOR.SYS");
    unsetenv("PCBDRIVE");
}

// The character before the line number is the place of its sign: a blank for 0, a minus for -7, so
// the two lines have the same length. The line brings its own line end, and a number the table
// lacks gets "Undefined error".
TEST(ErrorLog, LineFormAndTable) {
    EXPECT_EQ(ErrorLogLine(53, 0, "12-21-1992", "10:44:05"),
              "Marlstone: ERROR #  53  in Line 0  ON 12-21-1992 AT 10:44:05\r\n");
    EXPECT_EQ(ErrorLogLine(12, -7, "01-02-2026", "23:59:59"),
              "Marlstone: ERROR #  12  in Line-7  ON 01-02-2026 AT 23:59:59\r\n");
    EXPECT_EQ(ErrorText(53), "File not found");
    EXPECT_EQ(ErrorText(75), "Path/File access error");
    EXPECT_EQ(ErrorText(12), "Undefined error");
}

// Too many open files is Out of Memory in the error table, and its explanation says what it really is
// and what to do; memory that ran out keeps its own advice.
TEST(ErrorLog, TooManyOpenFilesIsExplainedAsSuch) {
    // All three causes end as error 7, so the number alone cannot tell them apart. The advice
    // column holds just the start of each explanation, as the test compares beginnings.
    const struct {
        int err;
        const char* advice;
    } cases[] = {
        {EMFILE, ": too many open files: the door may have no more than "},
        {ENFILE, ": too many open files on this machine; raise its limit (fs.file-max)"},
        {ENOMEM, ": the machine is out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        try {
            ThrowDosError(c.err, "caller.rec");
        } catch (const DoorError& e) {
            EXPECT_EQ(e.number, DosError::outOfMemory);
            // The notice is asked for with the number only, yet it must name the file and the
            // cause. ThrowDosError therefore has to leave both where FailureNotice finds them.
            std::string notice = FailureNotice(e.number);
            EXPECT_TRUE(notice.starts_with("Out of Memory (error 7) with caller.rec" + std::string(c.advice))) << notice;
        }
    }
}

using Bookkeeping = SessionFixture;

// A clock reading below the start minute means midnight has passed, so 1440 is added: 00:10 is 10,
// then 1450, which is 20 minutes after 1430. Minutes used count from the logon, but minutes left
// go down only by the time in the door: in the second case 50 are used and 999 - 15 = 984 are
// left. A negative adjustment adds time, 30 - 35 + 10 = 5, and 10 - 12 stops at 0.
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
        session.time.startMinute = int16_t(c.start);
        session.dropFile.logonMinute = int16_t(c.logon);
        session.dropFile.minutesGiven = int16_t(c.given);
        session.time.timeAdjust = int16_t(c.adjust);
        session.dropFile.localDisplay = false;  // counted also while nothing is drawn
        clock.clock.Set(c.hour, c.minute, 0);
        // This drawing call is also what brings the four counters up to date, so they are read
        // only after it.
        StatusLine(2);
        EXPECT_EQ(session.time.currentMinute, c.current);
        EXPECT_EQ(session.time.minutesInDoor, c.inDoor);
        EXPECT_EQ(session.time.minutesUsed, c.used);
        EXPECT_EQ(session.time.minutesLeft, c.left);
    }
}

// The clock stands at 10:44, minute 644. Row 24 therefore shows 644 - 630 = 14 minutes since
// logon, and row 25 shows 1100 - (644 - 640) = 1096 minutes left. The E after the speed comes from
// the error correction flag.
TEST_F(Bookkeeping, StatusRowsOfADoorSysCaller) {
    session.dropFile.node = 7;
    session.dropFile.connectSpeed = "38400";
    session.dropFile.errorCorrected = true;
    session.dropFile.fullName = "John Q Caller";
    session.programName = "Trovander";
    session.programVersion = " v3.5";
    session.dropFile.logonTime = "10:30";
    session.dropFile.logonMinute = 630;
    session.time.startMinute = 640;
    session.dropFile.minutesGiven = 1100;
    session.dropFile.lastCallDate = "12-20-92";
    session.dropFile.securityLevel = 20;
    session.dropFile.userRecord = 42;
    session.dropFile.timesOn = 5;
    session.dropFile.uploads = 3;
    session.dropFile.downloads = 12;
    session.dropFile.kind = kDoorSys;
    StatusLine(1);
    std::string row24 = LocalRowText(24), row25 = LocalRowText(25);
    EXPECT_EQ(row24.substr(0, 24), "7 (38400E) John Q Caller");
    // Cells count from 0 and screen rows from 1, so cells[23] is row 24. The node number has a
    // different colour from the bracket that follows it.
    EXPECT_EQ(LocalScreenNow().cells[23][0].attr, 0x4E);
    EXPECT_EQ(LocalScreenNow().cells[23][2].attr, 0x70);
    EXPECT_EQ(row24.substr(31, 14), "Trovander v3.5");
    EXPECT_EQ(row24.substr(70, 10), " 14 10:30 ");
    EXPECT_EQ(row25.substr(0, 59), "G (12-20-92)  Sec(42)=20  Times On= 5   Up:Dn=3:12         ");
    EXPECT_EQ(row25.substr(59, 21), "HOME=Help 1096 10:44 ");

    ToggleStatusHelp();
    EXPECT_EQ(LocalRowText(24).substr(2, 16), " \x18 = Add Time   ");
    EXPECT_EQ(LocalRowText(25), "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat ");
    StatusLine(2);  // the next drawing call puts the caller rows back
    EXPECT_FALSE(terminal.statusHelpShown);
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
    // Two failures in a row show that the second line is added after the first. ErrorTrap leaves
    // by throwing ProgramExit, which lets the test go on and read the exit code; coming back
    // normally is a failure.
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
    // The comparison stops after the minutes, so the seconds of the clock do not matter.
    EXPECT_EQ(lines[1].substr(0, 57), "Marlstone: ERROR #  53  in Line 0  ON 12-21-1992 AT 10:44");
    EXPECT_EQ(lines[2].substr(0, 38), "Marlstone: ERROR #  12  in Line 0  ON ");
    EXPECT_EQ(line->Received(), "");
}

}  // namespace

namespace {

// A drop file of `count` lines of "0", with the given lines (numbered from 1) changed.
std::string DropFileLines(size_t count, const std::map<int, std::string>& changed) {
    // Every line, the last one too, ends in CR LF. A changed line numbered above the count is
    // never looked up and so has no effect.
    std::string bytes;
    for (size_t n = 1; n <= count; ++n) {
        auto it = changed.find(int(n));
        bytes += (it != changed.end() ? it->second : "0") + "\r\n";
    }
    return bytes;
}

using LocalRefusal = SessionFixture;

// A session its drop file calls local, on a stdio line, is refused naming the line that made it local:
// where a format has more than one such line, the one its reader went by.
TEST_F(LocalRefusal, NamesTheLineThatMadeTheSessionLocal) {
    const std::string doorSysCom1 = DropFileLines(52, {{1, "COM1:"}, {2, "38400"}});
    const struct {
        const char* what;
        const char* name;
        std::string bytes;
        std::string beside;  // a DOOR.SYS beside it
        const char* judged;
    } cases[] = {
        {"DOOR.SYS port", "DOOR.SYS", DropFileLines(52, {{1, "COM0:"}, {2, "38400"}}), "", "line 1 \"COM0:\""},
        {"DOOR.SYS speed", "DOOR.SYS", DropFileLines(52, {{1, "COM1:"}, {2, "LOCAL"}}), "", "line 2 \"LOCAL\""},
        {"USERINFO.DAT speed", "USERINFO.DAT", DropFileLines(19, {{1, "ADA CALLER"}, {2, "LOCAL"}}), doorSysCom1,
         "line 2 \"LOCAL\""},
        {"DORINFO1.DEF port", "DORINFO1.DEF", DropFileLines(12, {{4, "COM0"}, {5, "2400 BAUD,N,8,1"}}), "",
         "line 4 \"COM0\""},
        {"DORINFO1.DEF speed", "DORINFO1.DEF", DropFileLines(12, {{4, "COM1"}, {5, "LOCAL BAUD,N,8,1"}}), "",
         "line 5 \"LOCAL BAUD,N,8,1\""},
        {"CALLINFO.BBS speed code", "CALLINFO.BBS", DropFileLines(36, {{2, "5"}, {29, "COM1"}}), "", "line 2 \"5\""},
        {"CALLINFO.BBS local login", "CALLINFO.BBS", DropFileLines(36, {{2, "3"}, {28, "LOCAL"}, {29, "COM1"}}), "",
         "line 28 \"LOCAL\""},
        {"CALLINFO.BBS port", "CALLINFO.BBS", DropFileLines(36, {{2, "3"}, {28, "LOCAL"}, {29, "COM0"}}), "",
         "line 29 \"COM0\""},
        {"DOOR32.SYS comm type", "DOOR32.SYS", DropFileLines(11, {{1, "0"}, {3, "38400"}}), "", "line 1 \"0\""},
        {"DOOR32.SYS speed", "DOOR32.SYS", DropFileLines(11, {{1, "2"}, {3, "LOCAL"}}), "", "line 3 \"LOCAL\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so each case clears the session itself and gets its
        // own folder; a DOOR.SYS or a log left by the case before would spoil the result.
        ResetSession();
        TempFolder folder;
        WriteBytes(c.name, c.bytes);
        if (!c.beside.empty()) WriteBytes("DOOR.SYS", c.beside);
        session.dropFilePath = c.name;
        const DropFileFormat* format = FindDropFileFormat(c.name);
        ASSERT_NE(format, nullptr);
        // The DOOR.SYS beside is read first so that the format's own file has the last word on
        // what both give, here LOCAL over 38400.
        if (format->doorSysBeside) ReadDoorSysBeside(session.dropFilePath, session.dropFile);
        format->read(session.dropFilePath, session.dropFile);
        ASSERT_EQ(session.dropFile.connectSpeed, "LOCAL");  // as start-up then judges it
        EXPECT_THROW(RefuseLocalOnCallerLine(), ProgramExit);
        // The refusal ends the program, so its wording is looked for in the error log, where it
        // may stand anywhere in the text.
        std::string said = std::string(c.name) + " says the caller is local (" + c.judged + "), but";
        EXPECT_NE(ReadBytes("MARLST.ERR").find(said), std::string::npos) << ReadBytes("MARLST.ERR");
    }
}

}  // namespace
