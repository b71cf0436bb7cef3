// The bulletin made once for many nodes that succeed at the same moment: byte for byte the whole
// list's, however many of them found it already made; and a bulletin that does not list the caller is
// made again.
#include <gtest/gtest.h>

#include <filesystem>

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
        session.fullName = "ADA CALLER";
        RecordCaller("bulletin.bbs");
        EXPECT_EQ(ReadBytes("bulletin.bbs"), CallerBulletinText(ReadBytes("trovd.dat")));
        EXPECT_NE(ReadBytes("trovd.dat").find("ADA CALLER"), std::string::npos);
    }
}

// A caller whose name holds the BBS's display codes: on the list and in the bulletin with each "@" a
// "?", in the list's columns.
TEST(Bulletin, DisplayCodesInANameDoNotReachTheBBS) {
    TempFolder folder;
    session.fullName = "@CLS@@PAUSE@@0F@";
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
