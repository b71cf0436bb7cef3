// The bulletin made once for many nodes that succeed at the same moment: byte for byte the whole
// list's, however many of them found it already made; and a bulletin that does not list the caller is
// made again.
#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "NodesAtOnce.h"
#include "TempFolder.h"
#include "dos/DosFiles.h"
#include "door/Door.h"
#include "session/DoorSession.h"

namespace fs = std::filesystem;

namespace {

TEST(Bulletin, ManyNodesAtOnceLeaveTheWholeListsBulletin) {
    TempFolder folder;
    const fs::path top = folder.path;
    WriteBytes("shared.dat", "");
    constexpr int kNodes = 40;
    RecordAtOnce(top, kNodes);
    const std::string list = ReadBytes("shared.dat");
    EXPECT_EQ(SplitLines(list).size(), size_t(kNodes));
    for (const std::string& line : SplitLines(list)) EXPECT_EQ(line.size(), 62u) << line;
    EXPECT_EQ(ReadBytes("bulletin.bbs"), CallerBulletinText(list));
}

TEST(Bulletin, OneThatDoesNotListTheCallerIsMadeAgain) {
    TempFolder folder;
    const std::string before = CallerListLine("EARLIER CALLER", "12-20-1992", "09:00:00");
    const struct {
        const char* what;
        std::string bulletin;
    } cases[] = {
        {"made from another list", CallerBulletinText(CallerListLine("SOMEONE ELSE", "12-20-1992", "09:00:00"))},
        {"made before this caller", CallerBulletinText(before)},
        {"not a bulletin at all", "hello\r\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("trovd.dat", before);
        WriteBytes("bulletin.bbs", c.bulletin);
        session.dropFile.fullName = "ADA CALLER";
        RecordCaller("bulletin.bbs");
        EXPECT_EQ(ReadBytes("bulletin.bbs"), CallerBulletinText(ReadBytes("trovd.dat")));
        EXPECT_NE(ReadBytes("trovd.dat").find("ADA CALLER"), std::string::npos);
    }
}

// A caller list or bulletin the door cannot write (here a folder in the file's place, or a file in the
// place of a folder, which stop root too) costs that file alone: the list takes the line when it can,
// each failure is one line in MARLST.ERR, and nothing is thrown to end the session.
TEST(Bulletin, AFileThatCannotBeWrittenCostsThatFileAlone) {
    const struct {
        const char* what;
        const char* folder;    // made where a file would be
        const char* bulletin;  // the bulletin's path
        bool listed;
        std::vector<int> logged;
    } cases[] = {
        {"caller list is a folder", "trovd.dat", "bulletin.bbs", false, {75, 75}},
        {"bulletin is a folder", "bulletin.bbs", "bulletin.bbs", true, {75}},
        {"bulletin under a file", nullptr, "trovd.dat/bulletin.bbs", true, {76}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        if (c.folder) fs::create_directory(c.folder);
        session.dropFile.fullName = "ADA CALLER";
        EXPECT_NO_THROW(RecordCaller(c.bulletin));
        if (c.listed) {
            EXPECT_EQ(ReadBytes("trovd.dat").substr(0, 34), "ADA CALLER" + std::string(24, ' '));
        }
        EXPECT_FALSE(fs::is_regular_file("bulletin.bbs"));
        std::vector<std::string> log = SplitLines(ReadBytes("MARLST.ERR"));
        ASSERT_EQ(log.size(), c.logged.size());
        for (size_t i = 0; i < log.size(); ++i)
            EXPECT_TRUE(log[i].starts_with("Marlstone: ERROR #  " + std::to_string(c.logged[i]) + "  in Line 0  ON "))
                << log[i];
    }
}

// A caller list the door may read but not write: the caller's line is lost and logged, and the
// bulletin is still made from the list as it stands. As root the door's part runs as an ordinary user,
// whom a file's mode stops.
TEST(Bulletin, ListThatTakesNoLineStillGivesTheBulletin) {
    TempFolder folder;
    const std::string earlier = CallerListLine("EARLIER CALLER", "12-20-1992", "09:00:00");
    WriteBytes("trovd.dat", earlier);
    WriteBytes("MARLST.ERR", "");
    chmod("trovd.dat", 0444);
    chmod("MARLST.ERR", 0666);
    fs::create_directory("bbs");
    chmod("bbs", 0777);
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        session.dropFile.fullName = "ADA CALLER";
        try {
            RecordCaller("bbs/bulletin.bbs");
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes("trovd.dat"), earlier);
    EXPECT_EQ(ReadBytes("bbs/bulletin.bbs"), CallerBulletinText(earlier));
    EXPECT_TRUE(ReadBytes("MARLST.ERR").starts_with("Marlstone: ERROR #  70  in Line 0  ON "));
    EXPECT_EQ(SplitLines(ReadBytes("MARLST.ERR")).size(), 1u);
}

// A caller whose name holds the BBS's display codes: on the list and in the bulletin with each "@" a
// "?", in the list's columns.
TEST(Bulletin, DisplayCodesInANameDoNotReachTheBBS) {
    TempFolder folder;
    session.dropFile.fullName = "@CLS@@PAUSE@@0F@";
    RecordCaller("bulletin.bbs");
    const std::string list = ReadBytes("trovd.dat");
    EXPECT_EQ(list.substr(0, 34), "?CLS??PAUSE??0F?" + std::string(18, ' '));
    EXPECT_EQ(list.size(), 64u);
    const std::string bulletin = ReadBytes("bulletin.bbs");
    EXPECT_NE(bulletin.find("@03@\r\n" + list), std::string::npos);
    EXPECT_EQ(bulletin.find("@CLS@", 1), std::string::npos);
    EXPECT_EQ(bulletin.find("@PAUSE@"), bulletin.size() - 9);
}

}  // namespace
