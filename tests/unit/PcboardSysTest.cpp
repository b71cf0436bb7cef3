// PCBOARD.SYS read into the session with the caller's user record, written back in place with only the
// door's bytes changed, and its failure paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "PcboardFixture.h"
#include "base/Keys.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "terminal/StatusLine.h"
#include "terminal/SysopKeys.h"

namespace {

using PcboardSys = PcboardNode;

// The DoorError number the reader throws, or 0.
int ReadError() {
    // Only a DoorError becomes a number; an exception of another type passes through to the test.
    // Fields filled before a throw stay in session.dropFile, so a caller can still inspect them.
    try {
        ReadPcboardSys(session.dropFilePath, session.dropFile);
    } catch (const DoorError& e) {
        return e.number;
    }
    return 0;
}

TEST_F(PcboardSys, ReadsTheRecordAndTheCallersUserRecord) {
    WriteFiles();
    // The path ends in PCBOARD.SYS while the file on disk is pcboard.sys, so on a case-sensitive
    // file system this read works only if the name is matched without regard to case.
    ReadPcboardSys(session.dropFilePath, session.dropFile);

    struct Field {
        const char* name;
        // Both sides are text so that flags, numbers and strings fit one table. The allowance is
        // 2048 K times 1024, or 2097152; the speed is the 14400 at offset 18, not the 38400 at 13.
        // The last five rows come from user record 3, which starts at byte 800, with 921130 turned
        // into 11-30-92.
        std::string got, want;
    } fields[] = {
        {"dropFileKind", std::to_string(session.dropFile.kind), "1"},
        {"localDisplay", std::to_string(session.dropFile.localDisplay), "1"},
        {"printerOn", std::to_string(session.dropFile.printerOn), "0"},
        {"pageBell", std::to_string(session.dropFile.pageBell), "1"},
        {"callerAlarm", std::to_string(session.dropFile.callerAlarm), "0"},
        {"sysopFlag", session.dropFile.sysopFlag, ""},
        {"errorCorrected", std::to_string(session.dropFile.errorCorrected), "1"},
        {"graphicsMode", session.dropFile.graphicsMode, "Y"},
        {"colorOn", std::to_string(session.dropFile.colorOn), "1"},
        {"nodeChatStatus", session.dropFile.nodeChatStatus, "U"},
        {"connectSpeed", session.dropFile.connectSpeed, "14400"},
        {"userRecord", std::to_string(session.dropFile.userRecord), "3"},
        {"firstName", session.dropFile.firstName, "EDNA"},
        {"logonMinute", std::to_string(session.dropFile.logonMinute), "600"},
        {"logonTime", session.dropFile.logonTime, "10:00"},
        {"bytesAllowed", std::to_string(session.dropFile.bytesAllowed), "2097152"},
        {"languageExt", session.dropFile.languageExt, " FRA"},
        {"fullName", session.dropFile.fullName, "EDNA PRUSKE"},
        {"minutesGiven", std::to_string(session.dropFile.minutesGiven), "45"},
        {"node", std::to_string(session.dropFile.node), "3"},
        {"commPort", std::to_string(session.dropFile.commPort), "2"},
        {"lastCallDate", session.dropFile.lastCallDate, "11-30-92"},
        {"securityLevel", std::to_string(session.dropFile.securityLevel), "110"},
        {"timesOn", std::to_string(session.dropFile.timesOn), "347"},
        {"uploads", std::to_string(session.dropFile.uploads), "17"},
        {"downloads", std::to_string(session.dropFile.downloads), "2210"},
    };
    for (const Field& f : fields) EXPECT_EQ(f.got, f.want) << f.name;
}

TEST_F(PcboardSys, WritesBackOnlyTheDoorsBytesInPlace) {
    pcbSys += "a tail the BBS keeps";  // longer than one record: the rest stays
    WriteFiles();
    ReadPcboardSys(session.dropFilePath, session.dropFile);
    // The sysop asks for DOS, switches the printer on and the local display off, gives five minutes and a
    // level; the clock stands at 10:44, the minute the door started.
    for (PcKey key : {PcKey::kAltX, PcKey::kF3, PcKey::kF9, PcKey::kUp, PcKey::kRight}) SysopKey(key);
    StatusLine(2);
    // 45 minutes given plus the sysop's five make 50; 10:44 less the logon at 10:00 makes 44. Both
    // are asserted first, because the bytes expected at offsets 109 and 54 rest on them.
    ASSERT_EQ(session.time.minutesLeft, 50);
    ASSERT_EQ(session.time.minutesUsed, 44);
    // Has to come before the write, which takes its values from session.dropFile.
    PutTimeInRecord();
    WritePcboardSys(session.dropFilePath, session.dropFile);

    // Starts from the untouched layout, fill pattern included, so a stray write to a byte between
    // the fields shows up in the comparison.
    Layout want = PcboardSysLayout();
    want.Text(0, " 0").Text(2, "-1").Text(4, "-1").Text(6, " 0").Text(8, "X").Text(11, "Y").Text(12, "U");
    // The explicit length of 2 keeps the zero bytes, at which a plain literal would be cut. Words
    // are stored low byte first: 2C 00 is 44 and 00 08 is 2048, the allowance back in K. The
    // language moves from " FRA" to "FRA ", its leading blank becoming a trailing one.
    want.Text(54, std::string("\x2c\x00", 2)).Text(63, std::string("\x00\x08", 2)).Text(80, "FRA ");
    want.Text(109, std::string("\x32\x00", 2));
    EXPECT_EQ(ReadBytes("pcboard.sys"), want.bytes + "a tail the BBS keeps");
    // A writer that used the configured name as it stands would leave a second, upper-case file
    // beside the real one.
    EXPECT_FALSE(PathExists("PCBOARD.SYS"));
    // The statistics come from the user file, which is never written.
    EXPECT_EQ(ReadBytes("users"), userFile);
}

TEST_F(PcboardSys, BytesThatDependOnWhatTheyHold) {
    struct Case {
        size_t offset;
        // Laid over an otherwise good record at the offset. The allowance is a signed word, so FF
        // FF is -1 K, or -1024 bytes, and 00 80 is -32768 K; the node is an unsigned byte, so C8
        // is 200.
        std::string bytes;
        // Called after the read, not when the table is built, so it sees the fields of its own
        // case.
        std::function<std::string()> value;
        std::string want;
        std::string written;  // what the writer puts back at the offset
    } cases[] = {
        {11, "7", [] { return session.dropFile.graphicsMode + std::to_string(session.dropFile.colorOn); }, "N0", "N"},
        {11, "y", [] { return session.dropFile.graphicsMode + std::to_string(session.dropFile.colorOn); }, "N0", "N"},
        {8, "N", [] { return session.dropFile.sysopFlag; }, "N", "N"},
        {80, "ENG ", [] { return session.dropFile.languageExt; }, "ENG ", "ENG "},
        {80, "  DE", [] { return session.dropFile.languageExt; }, "  DE", "DE  "},
        {63, "\xFF\xFF", [] { return std::to_string(session.dropFile.bytesAllowed); }, "-1024", "\xFF\xFF"},
        {63, std::string("\x00\x80", 2), [] { return std::to_string(session.dropFile.bytesAllowed); }, "-33554432",
         std::string("\x00\x80", 2)},
        {0, "1-", [] { return std::to_string(session.dropFile.localDisplay); }, "0", " 0"},
        {2, "-1", [] { return std::to_string(session.dropFile.printerOn); }, "1", "-1"},
        {9, " 0", [] { return std::to_string(session.dropFile.errorCorrected); }, "0", " 0"},
        {18, " 2400", [] { return session.dropFile.connectSpeed; }, "2400", " 2400"},
        {18, "local", [] { return session.dropFile.connectSpeed; }, "LOCAL", "local"},
        {25, Padded("  AL  ", 15), [] { return session.dropFile.firstName; }, "AL", Padded("  AL  ", 15)},
        {125, "x", [] { return std::to_string(session.dropFile.commPort); }, "0", "x"},
        {125, "4", [] { return std::to_string(session.dropFile.commPort); }, "4", "4"},
        {111, "\xC8", [] { return std::to_string(session.dropFile.node); }, "200", "\xC8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " \"" << c.bytes << "\"");
        // A fresh session for each case, so a value left by the case before can't pass for one
        // just read. The path is set after the reset, ready for both the read and the write.
        ResetSession();
        session.dropFilePath = folder.path + "/PCBOARD.SYS";
        Layout record = PcboardSysLayout();
        record.Text(c.offset, c.bytes);
        pcbSys = record.bytes;
        WriteFiles();
        ReadPcboardSys(session.dropFilePath, session.dropFile);
        EXPECT_EQ(c.value(), c.want);
        // Nothing changes between read and write, so any difference is the writer's own form of a
        // field: "1-" returns as " 0" and graphics "y" as "N". Fields it leaves alone keep their
        // bytes, such as "local", though the session holds "LOCAL".
        WritePcboardSys(session.dropFilePath, session.dropFile);
        std::string back = ReadBytes("pcboard.sys");
        // Checked first because substr throws when the offset lies beyond the end, and because the
        // file must not grow or shrink.
        ASSERT_EQ(back.size(), 128u);
        EXPECT_EQ(back.substr(c.offset, c.written.size()), c.written);
    }
}

TEST_F(PcboardSys, PcbdatNamesTheConfigurationWhateverItIsCalled) {
    WriteFiles();
    // SetUp has cleared PCBDAT, so with this file gone the first read has no configuration to find
    // and must give 53.
    std::remove("pcboard.dat");
    mkdir("cnf", 0755);
    // A blank date in the caller's record.
    userFile.replace(2 * 400 + 87, 6, "      ");
    // WriteFiles has already written the old user file, so the changed one is written again.
    // Offset 2 * 400 + 87 is the date in record 3.
    WriteBytes("users", userFile);
    WriteBytes("cnf/board.cfg", PcboardDat(folder.path + "/users"));
    EXPECT_EQ(ReadError(), 53);  // nothing beside the drop file

    setenv("PCBDAT", (folder.path + "/cnf/board.cfg").c_str(), 1);
    ReadPcboardSys(session.dropFilePath, session.dropFile);
    // Six blanks leave only the two dashes of the date. The 347 below shows that the caller's
    // record was really reached through the file named by PCBDAT.
    EXPECT_EQ(session.dropFile.lastCallDate, "--");
    EXPECT_EQ(session.dropFile.timesOn, 347);
}

TEST_F(PcboardSys, ABlankConnectSpeedEndsWithoutAWord) {
    pcbSys.replace(18, 5, "     ");
    WriteFiles();
    try {
        ReadPcboardSys(session.dropFilePath, session.dropFile);
        // Reached only if the reader returns; without it, a missing stop would go unnoticed until
        // the checks below, which might still pass.
        ADD_FAILURE() << "no stop";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    // Row 1 of the local screen is still 80 blanks, the caller was sent nothing, and the drop file
    // keeps its bytes.
    EXPECT_EQ(LocalRowText(1), std::string(80, ' '));
    EXPECT_EQ(line->Received(), "");
    EXPECT_EQ(ReadBytes("pcboard.sys"), pcbSys);
}

TEST_F(PcboardSys, BadFilesAreRunTimeErrorsAndChangeNothing) {
    struct Case {
        const char* what;
        // Takes the fixture as an argument because the lambdas capture nothing, yet some need its
        // folder or its user file.
        std::function<void(PcboardSys&)> spoil;
        int error;
    } cases[] = {
        {"no PCBOARD.SYS", [](PcboardSys&) { std::remove("pcboard.sys"); }, 53},
        {"no PCBOARD.DAT", [](PcboardSys&) { std::remove("pcboard.dat"); }, 53},
        {"PCBOARD.DAT of 89 lines", [](PcboardSys& t) { WriteBytes("pcboard.dat", PcboardDat(t.folder.path + "/USERS", 89)); }, 62},
        {"PCBOARD.DAT of 28 lines", [](PcboardSys& t) { WriteBytes("pcboard.dat", PcboardDat(t.folder.path + "/USERS", 28)); }, 62},
        {"no user file", [](PcboardSys&) { std::remove("users"); }, 53},
        {"user file in no folder", [](PcboardSys& t) { WriteBytes("pcboard.dat", PcboardDat(t.folder.path + "/NONE/USERS")); }, 76},
        {"user record 0", [](PcboardSys&) { Layout r = PcboardSysLayout(); WriteBytes("pcboard.sys", r.Int16(23, 0).bytes); }, 63},
        {"user record -2", [](PcboardSys&) { Layout r = PcboardSysLayout(); WriteBytes("pcboard.sys", r.Int16(23, -2).bytes); }, 63},
        {"user record 4 of 3", [](PcboardSys&) { Layout r = PcboardSysLayout(); WriteBytes("pcboard.sys", r.Int16(23, 4).bytes); }, 62},
        {"user file cut in the caller's record", [](PcboardSys& t) { WriteBytes("users", t.userFile.substr(0, 1000)); }, 62},
        {"all is well", [](PcboardSys&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSession();
        session.dropFilePath = folder.path + "/PCBOARD.SYS";
        WriteFiles();
        // Runs after WriteFiles, which would otherwise restore the damaged file.
        c.spoil(*this);
        // Taken after the damage, since some cases rewrite this very file; it is empty where the
        // case removed it, and the comparison below is then skipped.
        std::string before = PathExists("pcboard.sys") ? ReadBytes("pcboard.sys") : "";
        EXPECT_EQ(ReadError(), c.error);
        // Expected in every case, even without a PCBOARD.SYS, so the kind doesn't depend on the
        // record having been read.
        EXPECT_EQ(session.dropFile.kind, 1);
        if (!before.empty()) {
            EXPECT_EQ(ReadBytes("pcboard.sys"), before);
        }
        EXPECT_FALSE(PathExists("PCBOARD.SYS"));
    }
}

}  // namespace
