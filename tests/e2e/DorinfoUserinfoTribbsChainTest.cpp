// A caller started from DORINFOx.DEF, USERINFO.DAT, TRIBBS.SYS or CHAIN.TXT reaches the main menu and
// leaves, and the BBS gets its drop file back as the format asks: rewritten, rewritten through the
// DOOR.SYS beside it, or untouched. Bad drop files of each format end as the format says.
#include <gtest/gtest.h>

#include <cstdio>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

// The node's folder with the configuration naming `configured` as the drop file and the drop file
// written under `fileName`. The node's own DOOR.SYS stays only where the format comes with one.
void SetUpNode(Node& node, const std::string& configured, const std::string& fileName, const std::string& bytes,
               bool keepDoorSys = false) {
    node.Write();
    if (!keepDoorSys) std::remove(node.Path("DOOR.SYS").c_str());
    WriteFile(node.Path("trovd.cfg"), Lines({configured, "Sample BBS", "Sam", "Sysop", "caller.rec", "special.zip",
                                             "30", "trovd.bbs"}));
    WriteFile(node.Path(fileName), bytes);
}

TEST(DorinfoUserinfoTribbsChain, DorinfoDefIsWrittenBack) {
    // A Linux BBS's file: lower case, LF line ends, no 13th line.
    Node node;
    SetUpNode(node, "DORINFO1.DEF", "dorinfo1.def",
              Lines({" Fenwold BBS ", "ORVEL", "TAMSIN", "COM1", "38400 BAUD,N,8,1", "0", "ADA", "CALLER",
                     "RIVERTON, WY", "1", "20", "60"},
                    "\n"));
    DoorProcess door;
    ASSERT_TRUE(door.Start(UnderFaketime(node.Options())));
    ASSERT_TRUE(CallerLeavesFromTheMenu(door));
    EXPECT_EQ(ReadFile(node.Path("dorinfo1.def")),
              "Fenwold BBS\r\nORVEL\r\nTAMSIN\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nADA\r\nCALLER\r\nRIVERTON, WY\r\n"
              "1\r\n 20\r\n 60\r\n");
    EXPECT_FALSE(PathExists(node.Path("DORINFO1.DEF")));
}

TEST(DorinfoUserinfoTribbsChain, UserinfoDatGoesBackThroughTheDoorSysBesideIt) {
    Node node;
    const std::string userInfo = Lines({"ADA B. CALLER", "38400", "", "V42BIS", "Y", "10:29:58", "", "45", "", "", "",
                                        "", "", "", "Wren", "", "", "", "12/19/26"});
    SetUpNode(node, "USERINFO.DAT", "USERINFO.DAT", userInfo, true);
    DoorProcess door;
    ASSERT_TRUE(door.Start(UnderFaketime(node.Options())));
    ASSERT_TRUE(CallerLeavesFromTheMenu(door));
    EXPECT_EQ(ReadFile(node.Path("USERINFO.DAT")), userInfo);

    std::vector<std::string> want = node.doorSys;
    want[9] = "ADA B. CALLER";
    want[16] = "12-20-26";
    want[17] = "2700";  // the minutes left in seconds
    want[18] = "45";
    want[35] = "Wren";
    want[37] = "Y";
    want[38] = "V42BIS";
    want[42] = "12/19/26";
    want[43] = "10:29";
    EXPECT_EQ(ReadFile(node.Path("DOOR.SYS")), Lines(want));
}

TEST(DorinfoUserinfoTribbsChain, TribbsSysIsWrittenBackWithTheProbedAnsi) {
    // The BBS said no ANSI; the caller's terminal answers the probe, so line 6 goes back as "Y".
    Node node;
    const std::vector<std::string> tribbs = {
        "17", "ADA CALLER", "SECRET", "20", "N", "N", "60", "307-555-0100", "RIVERTON, WY", "01/02/70", "1", "1",
        "38400", "38400", "Y", "Y", "Fenwold BBS", "Orvel Tamsin"};
    SetUpNode(node, "TRIBBS.SYS", "TRIBBS.SYS", Lines(tribbs));
    DoorProcess door;
    ASSERT_TRUE(door.Start(UnderFaketime(node.Options())));
    ASSERT_TRUE(CallerLeavesFromTheMenu(door));
    std::vector<std::string> want = tribbs;
    want[5] = "Y";
    EXPECT_EQ(ReadFile(node.Path("TRIBBS.SYS")), Lines(want));
}

TEST(DorinfoUserinfoTribbsChain, ChainTxtIsLeftUntouched) {
    Node node;
    const std::string chain = Lines({"17", "ADA", "ADA CALLER", "", "56", "F", "0.00", "12/20/26", "80", "25", "20",
                                     "0", "0", "1", "1", "3600", "C:\\BBS\\GFILES\\", "C:\\BBS\\DATA\\",
                                     "TROVD.LOG", "38400", "1", "Fenwold BBS", "Orvel Tamsin", "37800", "3600", "0",
                                     "3", "120", "12", "8N1"});
    SetUpNode(node, "CHAIN.TXT", "CHAIN.TXT", chain);
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(CallerLeavesFromTheMenu(door));
    EXPECT_EQ(ReadFile(node.Path("CHAIN.TXT")), chain);
}

TEST(DorinfoUserinfoTribbsChain, LinesOfTenThousandCharactersStillGiveASession) {
    Node node;
    const std::string first(10000, 'N'), city(10000, 'C');
    SetUpNode(node, "DORINFO1.DEF", "DORINFO1.DEF",
              Lines({"Fenwold BBS", "ORVEL", "TAMSIN", "COM1", "38400 BAUD,N,8,1", "0", first, "CALLER", city, "1",
                     "20", "60"}));
    DoorProcess door;
    ASSERT_TRUE(door.Start(UnderFaketime(node.Options())));
    ASSERT_TRUE(CallerLeavesFromTheMenu(door));
    EXPECT_EQ(ReadFile(node.Path("DORINFO1.DEF")),
              Lines({"Fenwold BBS", "ORVEL", "TAMSIN", "COM1", "38400 BAUD,N,8,1", "0", first, "CALLER", city, "1",
                     " 20", " 60"}));
}

TEST(DorinfoUserinfoTribbsChain, BadFilesEndAsTheirFormatSaysAndStayAsTheyWere) {
    std::vector<std::string> dorinfo = {"Fenwold BBS", "ORVEL", "TAMSIN", "COM1", "38400 BAUD,N,8,1", "0",
                                        "ADA", "CALLER", "RIVERTON, WY", "1", "20", "60"};
    std::vector<std::string> tribbs = {"17", "ADA CALLER", "SECRET", "20", "N", "N", "60", "307-555-0100",
                                       "RIVERTON, WY", "01/02/70", "1", "1", "38400", "38400", "Y", "Y",
                                       "Fenwold BBS", "Orvel Tamsin"};
    std::vector<std::string> bigMinutes = dorinfo, bigNode = tribbs;
    bigMinutes[11] = "32768";
    bigNode[10] = std::string(10000, '9');
    // Lines of binary junk (no line ends inside), then a port of 10,000 digits on line 21.
    std::string junk;
    for (int i = 0; i < 500; ++i) {
        char c = char((i * 7919 + i / 13) & 0xFF);
        junk += c == '\n' || c == '\r' ? '\0' : c;
    }
    std::string junkChain = Lines(std::vector<std::string>(20, junk)) + std::string(10000, '3') + "\r\n";
    const BadFile cases[] = {
        {"DORINFO1.DEF of 11 bytes", "DORINFO1.DEF", "Fenwold\r\nCO", 0, ""},
        {"DORINFO1.DEF with 32768 minutes", "DORINFO1.DEF", Lines(bigMinutes), 1, "Marlstone: ERROR #  6  in Line 0"},
        {"TRIBBS.SYS of 11 bytes", "TRIBBS.SYS", "17\r\nADA CAL", 0, ""},
        {"TRIBBS.SYS with a node of 10,000 digits", "TRIBBS.SYS", Lines(bigNode), 1,
         "Marlstone: ERROR #  6  in Line 0"},
        {"USERINFO.DAT missing", "USERINFO.DAT", "", 1, "Marlstone: ERROR #  53  in Line 0"},
        {"USERINFO.DAT with minutes of 10,000 digits", "USERINFO.DAT",
         Lines({"ADA", "38400", "", "", "", "", "", std::string(10000, '1')}), 1, "Marlstone: ERROR #  6  in Line 0"},
        // No port and no speed: a remote session with no line to reach the caller on, lost at once.
        {"CHAIN.TXT of 11 bytes", "CHAIN.TXT", "1\r\n2\r\n EDNA", 0, ""},
        {"CHAIN.TXT missing", "CHAIN.TXT", "", 1, "Marlstone: ERROR #  53  in Line 0"},
        {"CHAIN.TXT of binary junk with a port of 10,000 digits", "CHAIN.TXT", junkChain, 1,
         "Marlstone: ERROR #  6  in Line 0"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        bool missing = c.bytes.empty();
        SetUpNode(node, c.name, c.name, c.bytes, std::string(c.name) == "USERINFO.DAT");
        if (missing) std::remove(node.Path(c.name).c_str());
        std::string doorSysBefore = ReadFile(node.Path("DOOR.SYS"));
        ASSERT_NO_FATAL_FAILURE(ExpectBadFileEnds(node, c));
        EXPECT_EQ(ReadFile(node.Path("DOOR.SYS")), doorSysBefore);
    }
}

}  // namespace
}  // namespace e2e
