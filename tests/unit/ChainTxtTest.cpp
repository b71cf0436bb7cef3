// CHAIN.TXT read into the session record, its lines that depend on their text, and its bad files.
#include <gtest/gtest.h>

#include "DropFileFolder.h"
#include "dropfiles/DropFiles.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"

namespace {

// A CHAIN.TXT as a BBS writes it for a remote caller, with a 30th line the door has no business with.
const std::vector<std::string> kFixture = {
    "1042",               // 1
    "BRAMBLECAT",         // 2
    " EDNA PRUSKE ",      // 3
    "",                   // 4
    "31",                 // 5
    "F",                  // 6
    "1234.00",            // 7
    " 12/21/91 ",         // 8
    "80",                 // 9
    "25",                 // 10
    "110",                // 11
    "0",                  // 12
    "0",                  // 13
    "1",                  // 14
    "1",                  // 15
    "3540.00",            // 16
    "C:\\BBS\\GFILES\\",  // 17
    "C:\\BBS\\DATA\\",    // 18
    "TROVD.LOG",          // 19
    " 19200 ",            // 20
    "2",                  // 21
    "Fenwold BBS",        // 22
    "Orvel Tamsin",       // 23
    "38700",              // 24
    "3540",               // 25
    "1024",               // 26
    "17",                 // 27
    "4096",               // 28
    "2210",               // 29
    "8N1",                // 30
};

// There is no step for leaving the door here, as the tests only read CHAIN.TXT and never write it
// back.
class Chain : public DropFileFolder {
  protected:
    Chain() : DropFileFolder("chain.txt") {}
};

TEST_F(Chain, ReadsTheLinesItUses) {
    PutLines(kFixture);
    ReadChainTxt(session.dropFilePath, session.dropFile);
    EXPECT_EQ(session.dropFile.kind, 5);
    // The blanks around the name and the date are taken off. Unlike the date from CALLINFO.BBS,
    // this one keeps its slashes.
    EXPECT_EQ(session.dropFile.fullName, "EDNA PRUSKE");
    EXPECT_EQ(session.dropFile.lastCallDate, "12/21/91");
    EXPECT_EQ(session.dropFile.securityLevel, 110);
    EXPECT_TRUE(session.dropFile.colorOn);
    EXPECT_EQ(session.dropFile.minutesGiven, 59);
    EXPECT_EQ(session.dropFile.connectSpeed, "19200");
    EXPECT_EQ(session.dropFile.commPort, 2);
    EXPECT_EQ(session.dropFile.uploads, 17);
    EXPECT_EQ(session.dropFile.downloads, 2210);
    EXPECT_TRUE(session.dropFile.localDisplay);
    // The node is 1 here and also for an empty file further down, so it does not come from a line.
    EXPECT_EQ(session.dropFile.node, 1);
    EXPECT_EQ(session.dropFile.logonTime, "10:45");
    EXPECT_EQ(session.dropFile.logonMinute, 645);
    // Nothing else is taken from the file.
    EXPECT_EQ(session.dropFile.firstName, "");
    EXPECT_EQ(session.dropFile.alias, "");
    EXPECT_EQ(session.dropFile.boardName, "");
    EXPECT_EQ(session.dropFile.portSpeed, "");
    EXPECT_EQ(Get(), Joined(kFixture));
}

TEST_F(Chain, LinesThatDependOnTheirText) {
    // Each row changes one line, but all five fields are checked, so a line that spills over into
    // another field shows up as well.
    struct Case {
        int line;
        const char* text;
        bool colorOn;
        int16_t minutesGiven;
        const char* connectSpeed;
        const char* logonTime;
        int16_t logonMinute;
    } cases[] = {
        {14, "0", false, 59, "19200", "10:45", 645},
        {14, "10", true, 59, "19200", "10:45", 645},
        {14, " 01", true, 59, "19200", "10:45", 645},
        {14, "", false, 59, "19200", "10:45", 645},
        {16, "3599", true, 59, "19200", "10:45", 645},
        {16, "3600", true, 60, "19200", "10:45", 645},
        {16, "3599.5", true, 60, "19200", "10:45", 645},  // the seconds are a whole number first
        {16, "-90", true, -1, "19200", "10:45", 645},
        {16, "", true, 0, "19200", "10:45", 645},
        {20, "KB", true, 59, "LOCAL", "10:45", 645},
        {20, " KB ", true, 59, "LOCAL", "10:45", 645},
        {20, "kb", true, 59, "kb", "10:45", 645},
        {20, "", true, 59, "", "10:45", 645},
        {24, "0", true, 59, "19200", "00:00", 0},
        {24, " 86399 ", true, 59, "19200", "23:59", 1439},
        {24, "38700.9", true, 59, "19200", "10:45", 645},
        {24, "86400", true, 59, "19200", "", 0},
        {24, "-60", true, 59, "19200", "", 0},
        {24, "999999", true, 59, "19200", "", 0},
        {24, "noon", true, 59, "19200", "", 0},
    };
    for (const Case& c : cases) {
        UseName("chain.txt");
        PutLines(With(kFixture, c.line, c.text));
        ReadChainTxt(session.dropFilePath, session.dropFile);
        SCOPED_TRACE(std::to_string(c.line) + " [" + c.text + "]");
        EXPECT_EQ(session.dropFile.colorOn, c.colorOn);
        // Seconds are rounded to a whole number, then divided with the rest dropped: 3599 gives
        // 59, but 3599.5 becomes 3600 and gives 60. The rest is dropped towards zero, so -90 gives
        // -1 and not -2.
        EXPECT_EQ(session.dropFile.minutesGiven, c.minutesGiven);
        // "KB" in capitals, blanks aside, means a local session. Small letters or an empty line
        // are taken as the speed just as they stand.
        EXPECT_EQ(session.dropFile.connectSpeed, c.connectSpeed);
        // Valid seconds run from 0 to 86399, the last being 23:59, minute 1439. Outside that, or
        // without a number, the time is empty and the minute 0. Midnight has minute 0 too, so only
        // the text "00:00" tells it from no time at all.
        EXPECT_EQ(session.dropFile.logonTime, c.logonTime);
        EXPECT_EQ(session.dropFile.logonMinute, c.logonMinute);
    }
}

TEST_F(Chain, ShortFilesGiveASessionWithEmptyValues) {
    std::vector<std::string> twelve(kFixture.begin(), kFixture.begin() + 12);
    struct Case {
        const char* what;
        std::string bytes;
        const char* fullName;
        int32_t securityLevel;
    } cases[] = {
        {"12 lines", Joined(twelve), "EDNA PRUSKE", 110},
        {"11 bytes", "1\r\n2\r\n EDNA", "EDNA", 0},
        {"empty", "", "", 0},
    };
    for (const Case& c : cases) {
        UseName("chain.txt");
        Put(c.bytes);
        // A read that ended in an error would leave nothing worth comparing, so the row stops the
        // test here.
        ASSERT_EQ(ErrorOf(ReadChainTxt), 0) << c.what;
        EXPECT_EQ(session.dropFile.fullName, c.fullName) << c.what;
        EXPECT_EQ(session.dropFile.securityLevel, c.securityLevel) << c.what;
        EXPECT_EQ(session.dropFile.minutesGiven, 0) << c.what;
        EXPECT_EQ(session.dropFile.commPort, 0) << c.what;
        EXPECT_EQ(session.dropFile.uploads, 0) << c.what;
        EXPECT_EQ(session.dropFile.downloads, 0) << c.what;
        // A missing speed stays empty and does not become "LOCAL", as it does for a CALLINFO.BBS
        // without a port line.
        EXPECT_EQ(session.dropFile.connectSpeed, "") << c.what;
        EXPECT_EQ(session.dropFile.logonTime, "") << c.what;
        EXPECT_EQ(session.dropFile.node, 1) << c.what;
    }
}

TEST_F(Chain, JunkLongLinesAndBadNumbers) {
    // Binary junk: CR and LF cut it into lines, none of which holds a number or the words it looks for.
    Put(BinaryJunk(256 * 40));
    ASSERT_EQ(ErrorOf(ReadChainTxt), 0);
    EXPECT_EQ(session.dropFile.fullName.size(), 252u);
    EXPECT_EQ(session.dropFile.connectSpeed, "\x0b\x0c");
    EXPECT_FALSE(session.dropFile.colorOn);
    EXPECT_EQ(session.dropFile.securityLevel, 0);
    EXPECT_EQ(session.dropFile.logonTime, "");

    UseName("chain.txt");
    PutLines(With(kFixture, 3, std::string(10000, 'E')));
    ASSERT_EQ(ErrorOf(ReadChainTxt), 0);
    EXPECT_EQ(session.dropFile.fullName, std::string(10000, 'E'));

    // The rows sit on the edges of the fields. Minutes have 16 bits: 1966080 seconds are 32768
    // minutes, one too many, while 1966079 still gives 32767. The port has 16 bits as well; level,
    // uploads and downloads have 32. An oversized logon time is the exception: it counts as no
    // time and raises no error.
    struct Case {
        const char* what;
        int line;
        std::string text;
        int error;
    } cases[] = {
        {"level 2147483648", 11, "2147483648", 6},
        {"level 99999 fits", 11, "99999", 0},
        {"seconds 2147483648", 16, "2147483648", 6},
        {"seconds of 32768 minutes", 16, "1966080", 6},
        {"seconds of 32767 minutes fit", 16, "1966079", 0},
        {"port 32768", 21, "32768", 6},
        {"port of 10,000 digits", 21, std::string(10000, '2'), 6},
        {"uploads 2147483648", 27, "2147483648", 6},
        {"downloads -2147483649", 29, "-2147483649", 6},
        {"a huge logon time is no time", 24, std::string(10000, '9'), 0},
    };
    for (const Case& c : cases) {
        UseName("chain.txt");
        PutLines(With(kFixture, c.line, c.text));
        EXPECT_EQ(ErrorOf(ReadChainTxt), c.error) << c.what;
    }
    std::filesystem::remove(file);
    EXPECT_EQ(ErrorOf(ReadChainTxt), 53);
    // The record names CHAIN.TXT as its kind even when the file could not be opened.
    EXPECT_EQ(session.dropFile.kind, 5);
}

}  // namespace
