// A caller started from CALLINFO.BBS, SFDOORS.DAT or GTUSER.BBS reaches the main menu and leaves, and the
// BBS gets its drop file back as the format asks: rewritten whole, or untouched. Bad drop files of each
// format end as the format says: a message, a session with what the file holds, or the error trap.
#include <gtest/gtest.h>

#include <cstdio>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

// The door's own four configuration lines.
const std::vector<std::string> kDoorLines = {"caller.rec", "special.zip", "30", "trovd.bbs"};

// The node's folder with the configuration naming `name` as the drop file (plus the extra lines some
// formats need before the door's own) and the drop file holding `bytes`; the node's DOOR.SYS removed.
void SetUpNode(Node& node, const std::string& name, const std::string& bytes,
               const std::vector<std::string>& extraConfig = {}) {
    node.Write();
    std::remove(node.Path("DOOR.SYS").c_str());
    std::vector<std::string> config = {name, "Sample BBS", "Sam", "Sysop"};
    config.insert(config.end(), extraConfig.begin(), extraConfig.end());
    config.insert(config.end(), kDoorLines.begin(), kDoorLines.end());
    WriteFile(node.Path("trovd.cfg"), Lines(config));
    WriteFile(node.Path(name), bytes);
}

// A CALLINFO.BBS for a caller at 19200 (code 4) on COM1, node 2, logged on at 10:21.
std::vector<std::string> CallinfoLines() {
    return {"ADA CALLER", "4", "RIVERTON, WY", "20", "60", "COLOR", "SECRET", "17", "0", "1", "10:21", "1,2,3",
            "0", "2000", "0", "4096", "307-555-0100", "12/20/26", "N", "Z", "12/19/26", "42", "24", "0", "3",
            "12", "8N1", "REMOTE", "COM1", "01/02/70", "38400", "FALSE", "V42BIS", "Normal", "2", ""};
}

TEST(CallinfoSfdoorsGtuser, CallinfoBbsIsWrittenBackWithTheMinutesUsed) {
    Node node;
    std::vector<std::string> lines = CallinfoLines();
    lines.push_back("a 37th line");
    SetUpNode(node, "CALLINFO.BBS", Lines(lines));
    DoorProcess door;
    ASSERT_TRUE(door.Start(UnderFaketime(node.Options())));
    ASSERT_TRUE(CallerLeavesFromTheMenu(door));
    std::vector<std::string> want = CallinfoLines();
    want[8] = "9";  // 10:21 to 10:30
    EXPECT_EQ(ReadFile(node.Path("CALLINFO.BBS")), Lines(want));
}

TEST(CallinfoSfdoorsGtuser, CallinfoBbsCarriesALongNameAndJunk) {
    // A name of 10,000 characters and a carried line of control and CP437 bytes come back as they were.
    std::string junk;
    for (int i = 1; i < 256; ++i)
        if (i != '\r' && i != '\n') junk += char(i);
    std::vector<std::string> lines = CallinfoLines();
    lines[0] = std::string(10000, 'N');
    lines[9] = junk;
    Node node;
    SetUpNode(node, "CALLINFO.BBS", Lines(lines));
    DoorProcess door;
    ASSERT_TRUE(door.Start(UnderFaketime(node.Options())));
    ASSERT_TRUE(CallerLeavesFromTheMenu(door));
    lines[8] = "9";
    EXPECT_EQ(ReadFile(node.Path("CALLINFO.BBS")), Lines(lines));
}

// An SFDOORS.DAT for a caller at 38400 on COM1, node 1, with ANSI, logged on at 10:21 (37260 seconds).
std::vector<std::string> SfdoorsLines() {
    return {"17",    "ADA CALLER", "SECRET", "ADA",   "38400", "1",     "60",    "0",    "FALSE", "true", "20",
            "3",     "12",         "60",     "37260", "0",     "FALSE", "FALSE", "FALSE", "FALSE", "TRUE", "FALSE",
            "",      "1",          "0",      "0",     "0",     "0",     "120",   "4096", "307-555-0100",
            "RIVERTON, WY"};
}

TEST(CallinfoSfdoorsGtuser, SfdoorsDatIsWrittenBackTrimmed) {
    // A Linux BBS's file: lower case, LF line ends, a few values padded with blanks.
    std::vector<std::string> lines = SfdoorsLines();
    lines[1] = " ADA CALLER ";
    lines[6] = "60 ";
    Node node;
    SetUpNode(node, "SFDOORS.DAT", "");
    std::remove(node.Path("SFDOORS.DAT").c_str());
    WriteFile(node.Path("sfdoors.dat"), Lines(lines, "\n"));
    DoorProcess door;
    ASSERT_TRUE(door.Start(UnderFaketime(node.Options())));
    ASSERT_TRUE(CallerLeavesFromTheMenu(door));
    EXPECT_EQ(ReadFile(node.Path("sfdoors.dat")), Lines(SfdoorsLines()));
    EXPECT_FALSE(PathExists(node.Path("SFDOORS.DAT")));
}

TEST(CallinfoSfdoorsGtuser, GtuserBbsIsLeftUntouched) {
    const std::string gtuser = "A ADA CALLER 17 38400,38400 ANSI 12-20-26 60 45 Y 10:21\r\n";
    Node node;
    SetUpNode(node, "GTUSER.BBS", gtuser, {"1", "2"});
    DoorProcess door;
    ASSERT_TRUE(door.Start(UnderFaketime(node.Options())));
    ASSERT_TRUE(CallerLeavesFromTheMenu(door));
    EXPECT_EQ(ReadFile(node.Path("GTUSER.BBS")), gtuser);
}

TEST(CallinfoSfdoorsGtuser, ShortOrJunkFilesThatStillMakeASession) {
    // SFDOORS.DAT has no minimum length: 11 bytes are a record number and a name, and with no speed a
    // local caller. On the door's standard input and output that is not run: the file stays as it was.
    {
        Node node;
        SetUpNode(node, "SFDOORS.DAT", "1042\r\nEDNA\r");
        DoorProcess door;
        ASSERT_TRUE(door.Start(node.Options()));
        ExitResult exit = door.WaitExit(30);
        ASSERT_TRUE(exit.ended) << door.Describe();
        EXPECT_EQ(exit.code, 1) << door.Describe();
        EXPECT_EQ(door.Raw(), "");
        EXPECT_TRUE(ReadFile(node.Path("MARLST.ERR")).starts_with("Marlstone: NOT RUN: SFDOORS.DAT SFDOORS.DAT says the caller is local (line 5 \"\")"))
            << ReadFile(node.Path("MARLST.ERR"));
        EXPECT_EQ(ReadFile(node.Path("SFDOORS.DAT")), "1042\r\nEDNA\r");
    }
    // A GTUSER.BBS of binary junk has no name, speed or time limits: a remote caller out of time at once.
    {
        std::string junk;
        for (int i = 0; i < 4096; ++i) junk += char((i * 7919 + i / 13) & 0xFF);
        Node node;
        SetUpNode(node, "GTUSER.BBS", junk, {"1", "1"});
        DoorProcess door;
        ASSERT_TRUE(door.Start(node.Options()));
        EXPECT_TRUE(door.ExitsWith(0, 30)) << door.Describe();
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR"))) << ReadFile(node.Path("MARLST.ERR"));
        EXPECT_EQ(ReadFile(node.Path("GTUSER.BBS")), junk);
    }
}

TEST(CallinfoSfdoorsGtuser, BadFilesEndAsTheirFormatSaysAndStayAsTheyWere) {
    auto callinfoWith = [](size_t line, const std::string& text) {
        std::vector<std::string> lines = CallinfoLines();
        lines[line - 1] = text;
        return Lines(lines);
    };
    std::vector<std::string> bigNode = SfdoorsLines();
    bigNode[23] = "99999";
    const BadFile cases[] = {
        {"CALLINFO.BBS of 11 bytes", "CALLINFO.BBS", "ADA\r\n4\r\nRIV", 0, ""},
        {"CALLINFO.BBS with 32768 minutes", "CALLINFO.BBS", callinfoWith(5, "32768"), 1,
         "Marlstone: ERROR #  6  in Line 0"},
        {"CALLINFO.BBS with minutes used of 10,000 digits", "CALLINFO.BBS", callinfoWith(9, std::string(10000, '9')),
         1, "Marlstone: ERROR #  6  in Line 0"},
        {"CALLINFO.BBS missing", "CALLINFO.BBS", "", 1, "Marlstone: ERROR #  53  in Line 0"},
        {"SFDOORS.DAT with node 99999", "SFDOORS.DAT", Lines(bigNode), 1, "Marlstone: ERROR #  6  in Line 0"},
        {"SFDOORS.DAT missing", "SFDOORS.DAT", "", 1, "Marlstone: ERROR #  53  in Line 0"},
        {"GTUSER.BBS with no line", "GTUSER.BBS", "\x1a", 1, "Marlstone: ERROR #  62  in Line 0"},
        {"GTUSER.BBS with a limit of 99999", "GTUSER.BBS", "A ADA CALLER 17 38400 ANSI 12-20-26 99999 45 Y 10:21\r\n",
         1, "Marlstone: ERROR #  6  in Line 0"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        bool missing = c.bytes.empty();
        std::vector<std::string> extra;
        if (std::string(c.name) == "GTUSER.BBS") extra = {"1", "1"};
        SetUpNode(node, c.name, c.bytes, extra);
        if (missing) std::remove(node.Path(c.name).c_str());
        ASSERT_NO_FATAL_FAILURE(ExpectBadFileEnds(node, c));
    }
}

}  // namespace
}  // namespace e2e
