// The door's outcome records: the transfer log test, the caller list line, the bulletin, and several
// nodes recording at once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "FakeClock.h"
#include "NodesAtOnce.h"
#include "dos/DosFiles.h"
#include "door/Door.h"
#include "session/DoorSession.h"

namespace fs = std::filesystem;

namespace {

TEST(TransferLog, FailureLines) {
    struct Case {
        std::vector<std::string> lines;
        bool failed;
    } cases[] = {
        {{}, false},
        {{"z  46532 38400 bps 3324 cps   0 errors    66 1024 NEW.ZIP 0"}, false},
        {{"e"}, true},
        {{"l"}, true},
        {{"S  1024 2400 bps 230 cps   0 errors     0  128 NEW.ZIP 0", "L     0 2400 bps 0 cps"}, true},
        {{"c:\\files\\new.zip"}, true},
        {{"C:\\FILES\\NEW.ZIP.BAK"}, false},
        {{""}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(TransferLogSaysFailed(c.lines, "C:\\FILES\\NEW.ZIP"), c.failed);
}

TEST(CallerList, NameFieldOf34Columns) {
    EXPECT_EQ(CallerListLine("John Doe", "12-21-1992", "10:44:05"),
              "John Doe                          12-21-1992          10:44:05\r\n");
    std::string exact(34, 'n');
    EXPECT_EQ(CallerListLine(exact, "12-21-1992", "10:44:05"), exact + "12-21-1992          10:44:05\r\n");
    std::string longer(35, 'n');
    EXPECT_EQ(CallerListLine(longer, "12-21-1992", "10:44:05"),
              longer + "\r\n" + std::string(34, ' ') + "12-21-1992          10:44:05\r\n");
    // Other callers see the list: a control byte in a name would act on their screens. The PC's
    // upper half is the name's own.
    EXPECT_EQ(CallerListLine("J\x1b[2J\x7f\x01\x9a\xe1rn", "12-21-1992", "10:44:05"),
              "J?[2J??\x9a\xe1rn" + std::string(23, ' ') + "12-21-1992          10:44:05\r\n");
    // The BBS shows the list through its display codes, which begin with "@": one byte for one, so the
    // columns stay.
    EXPECT_EQ(CallerListLine("@CLS@@PAUSE@@0F@", "12-21-1992", "10:44:05"),
              "?CLS??PAUSE??0F?" + std::string(18, ' ') + "12-21-1992          10:44:05\r\n");
    EXPECT_EQ(CallerListLine("JO@X0FHN" + std::string(30, 'n'), "12-21-1992", "10:44:05"),
              "JO?X0FHN" + std::string(30, 'n') + "\r\n" + std::string(34, ' ') + "12-21-1992          10:44:05\r\n");
}

TEST(CallerBulletin, HeaderListAndFooter) {
    std::string list = "A                                 12-21-1992          10:44:05\r\n";
    std::string text = CallerBulletinText(list);
    EXPECT_EQ(text.substr(0, 7), "@CLS@\r\n");
    EXPECT_NE(text.find("\r\n@03@                                The Trovander Door\r\n"), std::string::npos);
    EXPECT_NE(text.find("@01@-------- ----                     ---- --------       ---- -- ------- \r\n@03@\r\n" + list +
                        " \r\n@0F@" + std::string(78, '-') + "\r\n@03@"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 9), "@PAUSE@\r\n");

    // A line that holds display codes (written by an older door, or by hand) is copied without them.
    const std::string coded = "@CLS@@PAUSE@@0F@                  12-20-1992          09:00:00\r\n";
    text = CallerBulletinText(coded + list);
    EXPECT_NE(text.find("@03@\r\n?CLS??PAUSE??0F?                  12-20-1992          09:00:00\r\n" + list),
              std::string::npos);
    EXPECT_EQ(text.find("@CLS@", 1), std::string::npos);
    EXPECT_EQ(text.find("@PAUSE@"), text.size() - 9);
}

// Nodes that succeed at the same moment, each in its own folder with its caller list linked to one shared
// list and one shared bulletin path, lose no line.
TEST(CallerList, TwentyNodesAtOnce) {
    fs::path top = fs::temp_directory_path() / ("trovd-nodes-" + std::to_string(getpid()));
    fs::create_directories(top);
    { FILE* f = fopen((top / "shared.dat").c_str(), "w"); fclose(f); }
    RecordAtOnce(top, 20);
    std::vector<std::string> list = ReadTextLines((top / "shared.dat").string());
    EXPECT_EQ(list.size(), 20u);
    std::string bulletin = ReadWholeFile((top / "bulletin.bbs").string());
    for (int n = 1; n <= 20; ++n) {
        EXPECT_NE(bulletin.find("Caller " + std::to_string(n) + " "), std::string::npos) << n;
        EXPECT_TRUE(fs::is_symlink(top / ("node" + std::to_string(n)) / "trovd.dat"));
    }
    fs::remove_all(top);
}

TEST(EngineCommand, PortWithTwoBlanksAndProtocolWords) {
    EXPECT_EQ(DszCommandLine(2, 'Z', "C:\\FILES\\NEW.ZIP"), "dsz port  2 handshake both sz C:\\FILES\\NEW.ZIP");
    EXPECT_EQ(DszCommandLine(1, 'X', "f"), DszCommandLine(1, 'C', "f"));
    EXPECT_EQ(DszCommandLine(1, 'X', "f"), "dsz port  1 handshake both sx f");
    EXPECT_EQ(DszCommandLine(1, 'Y', "f"), "dsz port  1 handshake both sb f");
    EXPECT_EQ(DszCommandLine(1, 'M', "f"), "dsz port  1 handshake both sz -m f");
}

}  // namespace
