// The transfer front-end's pure parts: its command lines, the log line, the outcome and the reading
// of the engine's progress text.
#include <gtest/gtest.h>

#include "dsz/DszArgs.h"
#include "dsz/DszLog.h"
#include "dsz/EngineOutput.h"

namespace {

// Each figure is padded on the left to a minimum width and keeps a space before it, so 46532 fills
// six places after the code letter and 66 fills five after "errors".
TEST(DszLogLine, IsWrittenInTheFixedColumnsWithCrLf) {
    DszLogLine line{'z', 46532, 38400, 3324, 0, 66, 1024, "NEWFILE.ZIP", 0};
    EXPECT_EQ(FormatDszLogLine(line), "z  46532 38400 bps 3324 cps   0 errors    66 1024 NEWFILE.ZIP 0\r\n");
    // Figures wider than their columns push the line on rather than being cut.
    DszLogLine wide{'E', 12345678, 115200, 123456, 1000, 0, 128, "A;B$(X).ZIP", 0};
    // The widths are minimums: 12345678 takes eight places where six are reserved, and the fields
    // after it move right whole. The 0 and the 128 are still padded, and the name's ; $ and
    // brackets are written as they are, with no quoting.
    EXPECT_EQ(FormatDszLogLine(wide),
              "E 12345678 115200 bps 123456 cps 1000 errors     0  128 A;B$(X).ZIP 0\r\n");
}

TEST(DszLogLine, NamesTheFileByItsUpperCaseBaseName) {
    const struct {
        const char* path;
        const char* logged;
    } cases[] = {
        {"C:\\FILES\\new.zip", "NEW.ZIP"},
        {"/bbs/files/NewFile.Zip", "NEWFILE.ZIP"},
        {"files\\sub/x.arj", "X.ARJ"},
        {"c:readme.txt", "README.TXT"},
        {"plain", "PLAIN"},
    };
    // A backslash, a slash and a drive colon all end the directory part, and the last of them
    // counts: files\sub/x.arj is cut after the slash although a backslash comes first.
    for (const auto& c : cases) EXPECT_EQ(DosLogName(c.path), c.logged) << c.path;
}

// The success letter is passed in by the caller and handed back only when the engine succeeded and
// sent is at least size. It is not an equality test: 40000 bytes need 313 blocks of 128, which
// makes 40064. In the rows that fall short, a lost carrier gives L and otherwise the result is E.
TEST(DszLogLine, OutcomeNeedsTheEnginesSuccessAndTheWholeFile) {
    const struct {
        bool engineSucceeded;
        long sent, size;
        bool carrierLost;
        char code;
    } cases[] = {
        {true, 40000, 40000, false, 'z'},
        {true, 40064, 40000, false, 'z'},  // the last XModem block is padded
        {true, 0, 40000, false, 'E'},      // the receiver skipped a file it had
        {true, 0, 0, false, 'z'},          // an empty file
        {true, 39936, 40000, true, 'L'},
        {false, 40000, 40000, false, 'E'},
        {false, 1024, 40000, true, 'L'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DszOutcomeCode('z', c.engineSucceeded, c.sent, c.size, c.carrierLost), c.code)
            << c.engineSucceeded << " " << c.sent << "/" << c.size << " " << c.carrierLost;
    }
}

TEST(DszLogLine, SpeedFiguresOfTheLine) {
    EXPECT_EQ(DszCps(40000, 2000), 20000u);
    // Zero elapsed time is counted as one millisecond, which avoids a division by zero: 40000 *
    // 1000 / 1 is 40000000.
    EXPECT_EQ(DszCps(40000, 0), 40000000u);  // quicker than a millisecond
    EXPECT_EQ(DszCps(0, 0), 0u);
    // The B constants are termios codes whose values need not equal the rate, so they have to be
    // translated; B0, the hang-up code, gives 0.
    EXPECT_EQ(BpsOfSpeed(B2400), 2400u);
    EXPECT_EQ(BpsOfSpeed(B115200), 115200u);
    EXPECT_EQ(BpsOfSpeed(B0), 0u);
}

// The keywords and the -m switch match in either case, as the last row shows. With sz, -m changes
// both the engine's option and the block size, from 1024 to 8192.
TEST(DszArgs, TheFiveCommandLinesChooseTheirEngine) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> engine;
        char code;
        unsigned block;
    } cases[] = {
        {{"port", "1", "handshake", "both", "sx", "C:\\F\\NEW.ZIP"}, {"sx", "-t", "20"}, 'S', 128},
        {{"port", "2", "handshake", "both", "sb", "NEW.ZIP"}, {"sb", "-k"}, 'S', 1024},
        {{"port", "3", "handshake", "both", "sz", "NEW.ZIP"}, {"sz"}, 'z', 1024},
        {{"port", "4", "handshake", "both", "sz", "-m", "NEW.ZIP"}, {"sz", "--try-8k"}, 'z', 8192},
        {{"PORT", "1", "Handshake", "BOTH", "SZ", "-M", "NEW.ZIP"}, {"sz", "--try-8k"}, 'z', 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[4]);
        DszRequest request = ParseDszArgs(c.args);
        // A refused command line leaves protocol null, and the checks below dereference it, so
        // this one must end the test instead of only recording a failure.
        ASSERT_NE(request.protocol, nullptr) << request.problem;
        EXPECT_EQ(request.protocol->engineArgs, c.engine);
        EXPECT_EQ(request.protocol->logCode, c.code);
        EXPECT_EQ(request.protocol->blockSize, c.block);
        // The file is the last word exactly as typed, with its drive, directories and case kept;
        // the shortening to a base name belongs to the log line.
        EXPECT_EQ(request.file, c.args.back());
        EXPECT_EQ(request.port, std::stoi(c.args[1]));
    }
}

// Most rows differ from an accepted command line in one place. They show that -m goes with sz but
// not with sx, that one file is the limit, that the port can be neither blank nor negative, and
// that the protocol must match as a whole word, so szz fails.
TEST(DszArgs, OtherFormsAreRefusedWithAReason) {
    const std::vector<std::string> forms[] = {
        {},
        {"port", "1", "handshake", "both", "sz"},
        {"port", "1", "handshake", "both", "rz", "NEW.ZIP"},
        {"port", "1", "handshake", "both", "sx", "-m", "NEW.ZIP"},
        {"port", "1", "handshake", "both", "sz", "-k", "NEW.ZIP"},
        {"port", "1", "handshake", "both", "sz", "NEW.ZIP", "OTHER.ZIP"},
        {"port", "", "handshake", "both", "sz", "NEW.ZIP"},
        {"port", "-1", "handshake", "both", "sz", "NEW.ZIP"},
        {"port", "1", "handshake", "none", "sz", "NEW.ZIP"},
        {"com", "1", "handshake", "both", "sz", "NEW.ZIP"},
        {"port", "1", "handshake", "both", "szz", "NEW.ZIP"},
    };
    for (const auto& form : forms) {
        DszRequest request = ParseDszArgs(form);
        // The null protocol is what marks a refusal, and the problem text must come with it so
        // that there is something to report.
        EXPECT_EQ(request.protocol, nullptr) << testing::PrintToString(form);
        EXPECT_FALSE(request.problem.empty()) << testing::PrintToString(form);
    }
}

// Progress text as the engine writes it, fed in pieces that cut its lines anywhere.
long SentIn(const std::string& text, unsigned& retries, size_t piece) {
    EngineProgress progress;
    // The piece size must be above zero or the loop never advances. The last piece may be shorter,
    // as substr stops at the end of the text.
    for (size_t at = 0; at < text.size(); at += piece) ScanEngineOutput(progress, text.substr(at, piece));
    // This tells the scanner that no more text will come. Some of the texts stop without a line
    // end, such as the cancelled one, whose single retry must still be counted.
    FinishEngineOutput(progress);
    retries = progress.retries;
    return progress.bytesSent;
}

// Sector counts are turned into bytes at 128 each, so 150 sectors make 19200. Retries are the
// number of messages, not the number printed in them: Retry 0, Retry 0 and Retry 1 make 3. In the
// padded case the closing report of 0 sectors must not wipe out the 40064 already counted.
TEST(EngineOutput, CountsWhatTheEngineSaysItSent) {
    const struct {
        const char* name;
        std::string text;
        long sent;
        unsigned retries;
    } cases[] = {
        {"zmodem",
         "Sending: f.bin\n\rBytes Sent:   1024/  40000   BPS:1223637  ETA 00:00  \r"
         "Bytes Sent:  35840/  40000   BPS:32348580 ETA 00:00  \rBytes Sent:  40000   BPS:21459728"
         "                        \n\r\nTransfer complete\n",
         40000, 0},
        {"zmodem skipped", "Sending: f.bin\nsz: skipped: f.bin\n\r\nTransfer complete\n", 0, 0},
        {"xmodem cut off",
         "Sending f.bin, 312 blocks: Give your local XMODEM receive command now.\r\n"
         "Xmodem sectors/kbytes sent:   0/ 0kRetry 0: NAK on sector\r\n"
         "Xmodem sectors/kbytes sent: 149/18k\rXmodem sectors/kbytes sent: 150/18k\r"
         "Retry 0: TIMEOUT\nRetry 1: TIMEOUT\n\r\nTransfer incomplete",
         150 * 128, 3},
        {"ymodem padded",
         "Sending: f.bin\n\rYmodem sectors/kbytes sent: 313/39k\rBytes Sent:  40064   BPS:19994"
         "                           \nSending: \n\rYmodem sectors/kbytes sent:   0/ 0k\r\nTransfer complete\n",
         40064, 0},
        {"cancelled", "Sending: f.bin\n\rYmodem sectors/kbytes sent:   0/ 0kRetry 0: Receiver Cancelled", 0, 1},
    };
    for (const auto& c : cases) {
        // The whole text at once, then pieces of 7 and of 1, must give equal results, so a keyword
        // or number split between two reads has to be remembered by the scanner.
        for (size_t piece : {c.text.size(), size_t{7}, size_t{1}}) {
            unsigned retries = 0;
            EXPECT_EQ(SentIn(c.text, retries, piece), c.sent) << c.name << " in pieces of " << piece;
            EXPECT_EQ(retries, c.retries) << c.name << " in pieces of " << piece;
        }
    }
}

// The engine writes CR before a report, not after: the last report before a receiver dies is ended only
// by the retry message a minute later. Its count is there as soon as its digits are (a number cut in two
// by a read is not taken at its first half), and the retry message adds nothing.
TEST(EngineOutput, CountsAReportAsItComesNotAtTheNextOne) {
    // Each piece has its expected running total at the same index, so the two lists must be
    // equally long. In the last case 14 and then 9 leave the total at 0, until the slash proves
    // the number complete and 149 * 128 gives 19072.
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<long> sentAfterEach;
    } cases[] = {
        {"ymodem",
         {"\rYmodem sectors/kbytes sent: 457/57k", "\rYmodem sectors/kbytes sent: 465/58k",
          "Retry 0: Timeout on sector ACK\n"},
         {457 * 128, 465 * 128, 465 * 128}},
        {"zmodem, a count cut by a read", {"\rBytes Sent:  12", "345/  40000   BPS:1223637  ETA 00:00  "},
         {0, 12345}},
        {"xmodem, cut after the last digit", {"\rXmodem sectors/kbytes sent: 14", "9", "/18k"}, {0, 0, 149 * 128}},
    };
    for (const auto& c : cases) {
        // One progress object serves all the pieces of a case, since the unfinished digits are
        // carried in it. FinishEngineOutput is deliberately not called: the totals must be right
        // while the transfer is still running.
        EngineProgress progress;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            ScanEngineOutput(progress, c.pieces[i]);
            EXPECT_EQ(progress.bytesSent, c.sentAfterEach[i]) << c.name << ", piece " << i;
        }
    }
}

}  // namespace
