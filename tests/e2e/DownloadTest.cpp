// The download path end to end: a caller on a pty picks a protocol, the door runs the real front-end
// and engine on its line, a real receiver takes the file, and the door's outcome files say who got it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <random>
#include <thread>
#include <regex>

#include "Harness.h"
#include "Node.h"
#include "Receiver.h"

namespace e2e {
namespace {

const std::string kName = "ADA CALLER";          // the drop file's name, for the caller list
const std::string kRecordName = "ADA Q CALLER";  // line 1 of the caller record, for the sysop notice
const std::string kBbsLog = "E      0 38400 bps    0 cps   0 errors     0 1024 OTHER.ZIP 0\r\n";

// A node whose caller record names the caller otherwise than the drop file does, and whose BBS has a
// transfer log of its own named by DSZLOG.
void WriteNode(Node& node) {
    node.Write();
    WriteFile(node.Path("caller.rec"), kRecordName + "\r\nRIVERTON, WY\r\nline 3\r\n");
    WriteFile(node.Path("bbs-dsz.log"), kBbsLog);
}

StartOptions Options(const Node& node) {
    StartOptions options = node.Options();
    options.env.push_back("DSZLOG=" + node.Path("bbs-dsz.log"));
    return options;
}

// A line shown centred: b = 80 - its length blanks to share, and it starts in column b div 2.
std::string Centred(const std::string& text) { return std::string((80 - text.size()) / 2 - 1, ' ') + text; }

std::string Today() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[16];
    strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

bool IsTime(const std::string& text) { return std::regex_match(text, std::regex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")); }

// Keys typed, then a wait until the door has sent the bytes that show it took them.
// Intro, menu choice A, the sendform.txt pause, the protocol letter: up to the "PRESS > B <" question.
testing::AssertionResult WalkToConfirmation(DoorProcess& door, std::string_view letter) {
    if (testing::AssertionResult seen = door.WaitForRaw("> to Continue "); !seen) return seen << door.Describe();
    for (auto [keys, shown] : {std::pair<std::string_view, std::string_view>{"\r", "Please enter your selection now: "},
                               {"A", "> to Continue "},
                               {"\r", "Please enter the letter of your choice now: >> "},
                               {letter, "to BEGIN the transfer, or any other key to abort. >> "}})
        if (testing::AssertionResult step = Answer(door, keys, shown); !step) return step;
    return testing::AssertionSuccess();
}

// The keys that start a transfer; once the door has cleared the screen for the engine the line is
// lent out, or given away for good (-1 when that did not happen). The engine speaks first only for
// ZModem, and rz starts with its own call, so nothing is lost should the harness have read the
// engine's first bytes.
int StartTransfer(DoorProcess& door, std::string_view keys, bool forGood = false) {
    size_t from = door.Raw().size();
    if (!door.Send(keys) || !door.WaitForRaw("Here it comes. Catch it!", from)) return -1;
    if (!door.WaitForRaw("\x1b[2J\x1b[H", door.Raw().find("Here it comes. Catch it!", from))) return -1;
    return forGood ? door.GiveAwayLine() : door.LendLine();
}

// The receiver's exit status once it has ended by itself; -1 when it has not within a minute, or soon
// after the door ended.
int ReceiverEnd(Receiver& receiver, DoorProcess& door) {
    return AwaitReceiver(receiver, [&] { return door.WaitExit(0).ended; });
}

// Reads a lent line until these bytes have come; false when they do not within the harness's deadline.
bool ReadLineUntil(int fd, std::string& got, std::string_view wanted) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(kDeadlineSeconds));
    char buffer[4096];
    while (got.find(wanted) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd line{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&line, 1, int(left.count())) <= 0) return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        got.append(buffer, size_t(n));
    }
    return true;
}

// lastcall.txt after the latest attempt, for the required file special.zip; its date and time are the
// clock's, taken while the door ran.
void ExpectSysopNotice(const Node& node, bool succeeded, const std::string& dateBefore) {
    std::vector<std::string> lines = CrLfLines(ReadFile(node.Path("lastcall.txt")));
    ASSERT_EQ(lines.size(), 8u) << Escaped(ReadFile(node.Path("lastcall.txt")));
    const std::string went = kRecordName + (succeeded ? " went through The Trovander Door " : " went through The Trovander Door at ");
    ASSERT_EQ(lines[1].substr(0, went.size()), went);
    EXPECT_TRUE(IsTime(lines[1].substr(went.size(), 8))) << lines[1];
    EXPECT_EQ(lines[1].substr(went.size() + 8), " on");
    std::string date = lines[2].substr(0, 10);
    EXPECT_TRUE(date == dateBefore || date == Today()) << lines[2];
    EXPECT_EQ(lines[2].substr(10), succeeded ? ". They now have a copy of special.zip, and were upgraded"
                                             : ". They did not download special.zip, and were not");
    EXPECT_EQ(lines[3], succeeded ? "to 30." : "upgraded.");
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[4], " ");
    EXPECT_EQ(lines[5], "This notification message was automatically generated by Trovander 3.5");
    EXPECT_EQ(lines[7], " ");
    EXPECT_TRUE(ReadFile(node.Path("lastcall.txt")).ends_with(" \r\n"));
}

// The caller record, the caller list (earlier lines first), the bulletin and the notice after a success
// with the 40000-byte special.zip.
void ExpectCallerRecorded(const Node& node, const std::string& earlierList, const std::string& dateBefore) {
    std::string record = kRecordName + "\r\nRIVERTON, WY\r\nline 3\r\n";
    for (int line = 4; line <= 11; ++line) record += "\r\n";
    record += "30\r\n";
    for (int line = 13; line <= 16; ++line) record += "\r\n";
    EXPECT_EQ(ReadFile(node.Path("caller.rec")), record + " 1\r\n 39\r\n 0\r\n");

    std::string list = ReadFile(node.Path("trovd.dat"));
    ASSERT_EQ(list.substr(0, earlierList.size()), earlierList);
    std::string added = list.substr(earlierList.size());
    ASSERT_EQ(added.size(), 64u) << Escaped(added);
    EXPECT_EQ(added.substr(0, 34), kName + std::string(34 - kName.size(), ' '));
    std::string date = added.substr(34, 10);
    EXPECT_TRUE(date == dateBefore || date == Today()) << added;
    EXPECT_EQ(added.substr(44, 10), std::string(10, ' '));
    EXPECT_TRUE(IsTime(added.substr(54, 8))) << added;
    EXPECT_EQ(added.substr(62), "\r\n");

    std::string bulletin = ReadFile(node.Path("trovd.bbs"));
    std::string head =
        "@CLS@\r\n \r\n@03@                                The Trovander Door\r\n"
        "@02@                The Following Callers Have Used The Trovander Door:\r\n \r\n"
        "@04@Caller's Name:                    Date Upgraded:      Time Of Upgrade:\r\n"
        "@01@-------- ----                     ---- --------       ---- -- ------- \r\n@03@\r\n" +
        list + " \r\n@0F@" + std::string(78, '-') + "\r\n";
    ASSERT_EQ(bulletin.substr(0, head.size()), head);
    std::vector<std::string> credits = CrLfLines(bulletin.substr(head.size()));
    ASSERT_EQ(credits.size(), 4u) << Escaped(bulletin.substr(head.size()));
    EXPECT_EQ(credits[0].substr(0, 4), "@03@");
    EXPECT_EQ(credits[1].substr(0, 4), "@0F@");
    EXPECT_EQ(credits[2].substr(0, 4), "@02@");
    EXPECT_EQ(credits[3], "@PAUSE@");
    EXPECT_TRUE(bulletin.ends_with("\r\n"));

    ExpectSysopNotice(node, true, dateBefore);
    EXPECT_EQ(CrLfLines(ReadFile(node.Path("lastcall.txt")))[2].substr(0, 10), date);
}

// The success screen, the door waiting at its pause until Enter, then the closing screen and exit 0.
void ExpectSuccessThenClosing(DoorProcess& door) {
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
    EXPECT_EQ(door.Row(7), Centred("From this end, it appears you have successfully downloaded")) << door.Dump();
    EXPECT_EQ(door.Row(8), Centred("SPECIAL.ZIP."));
    EXPECT_EQ(door.Row(11), Centred("You will now be returned to the BBS."));
    EXPECT_EQ(door.CellAt(7, 11).fg, 14);
    EXPECT_EQ(door.CellAt(8, 34).fg, 14);
    EXPECT_EQ(door.Row(23), std::string(26, ' ') + "Press <ENTER> to Continue");
    EXPECT_EQ(door.Raw().find("The Fenwold BBS is the world's exclusive home"), std::string::npos);
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("The Fenwold BBS is the world's exclusive home of Trovander")) << door.Describe();
    EXPECT_TRUE(door.ExitsWith(0));
}

struct Protocol {
    const char* letter;  // as the caller types it at the menu
    const char* begin;   // the key at "PRESS > B <"
    std::vector<std::string> receiver;
    bool padded;         // XModem fills the last 128-byte block with ^Z
};

TEST(Download, EveryProtocolDeliversTheFileAndRecordsTheCaller) {
    const Protocol protocols[] = {
        {"X", "B", {"rx", "special.zip"}, true},
        {"c", "B", {"rx", "-c", "special.zip"}, true},
        {"Y", "b", {"rb"}, false},
        {"z", "B", {"rz"}, false},
        {"M", "b", {"rz"}, false},
    };
    for (const Protocol& p : protocols) {
        SCOPED_TRACE(p.letter);
        Node node;
        WriteNode(node);
        const std::string earlier = "EARLY BIRD                        12-01-2026          08:00:00\r\n";
        WriteFile(node.Path("trovd.dat"), earlier);
        // A log left from an older run must not decide this one.
        WriteFile(node.Path("dszlog.log"), "E      0 38400 bps    0 cps   0 errors     0 1024 SPECIAL.ZIP 0\r\n");
        TempDir received;
        std::string dateBefore = Today();
        DoorProcess door;
        ASSERT_TRUE(door.Start(Options(node)));
        ASSERT_TRUE(WalkToConfirmation(door, p.letter));
        int line = StartTransfer(door, p.begin);
        ASSERT_GE(line, 0) << door.Describe();
        Receiver receiver;
        ASSERT_TRUE(StartReceiver(receiver, p.receiver, received.path, line));
        EXPECT_EQ(ReceiverEnd(receiver, door), 0);
        door.ReturnLine();

        std::string sent = ReadFile(node.Path("special.zip"));
        if (p.padded) sent.append((128 - sent.size() % 128) % 128, '\x1A');
        std::string got = ReadFile(received.Path("special.zip"));
        EXPECT_EQ(got.size(), sent.size());
        EXPECT_TRUE(got == sent);

        ExpectSuccessThenClosing(door);
        ExpectCallerRecorded(node, earlier, dateBefore);
        EXPECT_FALSE(PathExists(node.Path("dszlog.log")));
        EXPECT_EQ(ReadFile(node.Path("bbs-dsz.log")), kBbsLog);
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
        ExpectDoorSysWrittenBack(node);
    }
}

// The caller's side cancels with a row of CAN bytes as soon as the engine calls it. trovd.def is
// empty here, so that an engine that wrote no log would count as a success: the failure is the log's.
// Returns with the retry question on the screen.
void CancelFirstTransfer(Node& node, DoorProcess& door) {
    WriteFile(node.Path("trovd.def"), "");
    ASSERT_TRUE(door.Start(Options(node)));
    ASSERT_TRUE(WalkToConfirmation(door, "Z"));
    int line = door.LendLine();
    ASSERT_GE(line, 0);
    std::string got;
    ASSERT_EQ(write(line, "B", 1), 1);
    bool called = ReadLineUntil(line, got, "Here it comes. Catch it!") && ReadLineUntil(line, got, "**\x18" "B00");
    const std::string cancel(10, '\x18');
    EXPECT_EQ(write(line, cancel.data(), cancel.size()), ssize_t(cancel.size()));
    close(line);
    door.ReturnLine();
    ASSERT_TRUE(called) << Escaped(got);
    ASSERT_TRUE(door.WaitForText("Please enter the letter of your choice now: >>")) << door.Describe();
    EXPECT_EQ(door.Row(3), Centred("There appears to have been a problem with the transfer of SPECIAL.ZIP.")) << door.Dump();
    EXPECT_EQ(door.Row(4), Centred("A message will be sent to the sysop, informing him of this."));
    EXPECT_EQ(door.Row(9), " Would you like to try this process again?");
    EXPECT_EQ(door.Row(12), "     Choose [Y] to try again.");
    EXPECT_EQ(door.Row(14), "     Choose [N] to return to the BBS.");
    EXPECT_FALSE(PathExists(node.Path("dszlog.log")));
}

TEST(Download, CancelledTransferThenRetrySucceeds) {
    Node node;
    WriteNode(node);
    TempDir received;
    std::string dateBefore = Today();
    DoorProcess door;
    CancelFirstTransfer(node, door);
    if (HasFatalFailure()) return;
    ExpectSysopNotice(node, false, dateBefore);
    EXPECT_FALSE(PathExists(node.Path("trovd.dat")));

    // Y: the protocol menu at once, and on the letter the transfer, without sendform.txt or "PRESS > B <".
    size_t retry = door.Raw().size();
    ASSERT_TRUE(Answer(door, "y", "Please enter the letter of your choice now: >> "));
    EXPECT_NE(door.Raw().find("Choose [M] for Moby-Turbo", retry), std::string::npos);
    int line = StartTransfer(door, "Z");
    ASSERT_GE(line, 0) << door.Describe();
    EXPECT_EQ(door.Raw().find("special file follows", retry), std::string::npos);
    EXPECT_EQ(door.Raw().find("PRESS > B <", retry), std::string::npos);
    Receiver receiver;
    ASSERT_TRUE(StartReceiver(receiver, {"rz"}, received.path, line));
    EXPECT_EQ(ReceiverEnd(receiver, door), 0);
    door.ReturnLine();
    EXPECT_TRUE(ReadFile(received.Path("special.zip")) == ReadFile(node.Path("special.zip")));

    ExpectSuccessThenClosing(door);
    ExpectCallerRecorded(node, "", dateBefore);
    EXPECT_FALSE(PathExists(node.Path("dszlog.log")));
    ExpectDoorSysWrittenBack(node);
}

TEST(Download, CancelledTransferThenNoEndsAtTheClosingScreen) {
    Node node;
    WriteNode(node);
    std::string record = ReadFile(node.Path("caller.rec"));
    std::string dateBefore = Today();
    DoorProcess door;
    CancelFirstTransfer(node, door);
    if (HasFatalFailure()) return;
    // Any other key asks again.
    size_t asked = door.Raw().size();
    ASSERT_TRUE(Answer(door, "x", "Please enter the letter of your choice now: >> "));
    EXPECT_NE(door.Raw().find("Would you like to try this process again?", asked), std::string::npos);
    ASSERT_TRUE(door.Send("n"));
    ASSERT_TRUE(door.WaitForText("The Fenwold BBS is the world's exclusive home of Trovander")) << door.Describe();
    EXPECT_TRUE(door.ExitsWith(0));
    ExpectSysopNotice(node, false, dateBefore);
    EXPECT_EQ(ReadFile(node.Path("caller.rec")), record);
    EXPECT_FALSE(PathExists(node.Path("trovd.dat")));
    EXPECT_FALSE(PathExists(node.Path("trovd.bbs")));
    ExpectDoorSysWrittenBack(node);
}

// Junk pasted at the retry question is answered by one more question, the rest of the paste dropped
// with the first wrong key, and the caller's next key answered (the bound catches a door that asks again
// for every byte).
TEST(Download, PasteAtTheRetryQuestionCostsOneRepaint) {
    Node node;
    WriteNode(node);
    DoorProcess door;
    CancelFirstTransfer(node, door);
    if (HasFatalFailure()) return;
    const size_t from = door.Raw().size();
    ASSERT_TRUE(door.Send(std::string(kPasteBytes, 'x')));
    ASSERT_TRUE(door.WaitForRaw("Would you like to try this process again?", from)) << door.Describe();
    const size_t asked = door.Raw().rfind("Would you like to try this process again?");
    ASSERT_TRUE(door.WaitForRaw("Please enter the letter of your choice now: >> ", asked)) << door.Describe();
    ASSERT_TRUE(door.Send("n"));
    ASSERT_TRUE(door.WaitForText("The Fenwold BBS is the world's exclusive home of Trovander")) << door.Describe();
    EXPECT_TRUE(door.ExitsWith(0));
    EXPECT_EQ(Count(door.Raw().substr(from), "Would you like to try this process again?"), 1u);
}

// The caller hangs up with part of the file received: on the door's own terminal line the BBS's hang-up
// signal, on a line device only the line going down. Either way the door records the failure, finds
// the line down at its next output and ends through the carrier-loss path.
TEST(Download, HangUpMidTransferEndsThroughCarrierLoss) {
    for (LineSetup setup : {LineSetup::Stdio, LineSetup::DeviceAndSysop}) {
        SCOPED_TRACE(setup == LineSetup::Stdio ? "stdio line" : "line device");
        Node node;
        WriteNode(node);
        WriteFile(node.Path("trovd.def"), "");
        std::string record = ReadFile(node.Path("caller.rec"));
        TempDir received;
        std::string dateBefore = Today();
        DoorProcess door;
        StartOptions options = Options(node);
        options.line = setup;
        ASSERT_TRUE(door.Start(options));
        ASSERT_TRUE(WalkToConfirmation(door, "Z"));
        int line = StartTransfer(door, "B", true);
        ASSERT_GE(line, 0) << door.Describe();
        Receiver receiver;
        receiver.cutAfterBytes = 16000;
        ASSERT_TRUE(StartReceiver(receiver, {"rz"}, received.path, line));

        EXPECT_TRUE(door.ExitsWith(0));
        FinishReceiver(receiver);
        EXPECT_TRUE(door.NoStrayProcess());
        EXPECT_LT(ReadFile(received.Path("special.zip")).size(), 40000u);
        ExpectSysopNotice(node, false, dateBefore);
        EXPECT_FALSE(PathExists(node.Path("dszlog.log")));
        EXPECT_EQ(ReadFile(node.Path("caller.rec")), record);
        EXPECT_FALSE(PathExists(node.Path("trovd.dat")));
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
        ExpectDoorSysWrittenBack(node);
        if (setup == LineSetup::DeviceAndSysop) {
            EXPECT_NE(door.Raw(Screen::Sysop).find("Carrier lost"), std::string::npos);
        }
    }
}

// A local login (DORINFO1.DEF on COM0) at the sysop's console, the board's port 1 being a device. The
// door says the file comes and then refuses: nothing is run, so the log an older run left stays as it
// was, and nothing goes down the line.
// The caller's receiver dies mid-file while the line stays up, and the caller, seeing nothing happen,
// presses Enter a moment before dsz's bound for an engine that sends nothing new. The engine answers
// the key with a retry message, which is no progress: on every protocol the retry question comes within
// a few seconds of that bound after the receiver's death (the bound is short here; a door that restarts
// the bound at the key holds the node for about twice it).
TEST(Download, DeadReceiverHoldsTheNodeForTheStallBoundOnly) {
    constexpr int kStallSeconds = 8;
    const Protocol protocols[] = {
        {"X", "B", {"rx", "special.zip"}, true},
        {"Y", "B", {"rb"}, false},
        {"Z", "B", {"rz"}, false},
    };
    for (const Protocol& p : protocols) {
        SCOPED_TRACE(p.letter);
        Node node;
        WriteNode(node);
        std::mt19937 bytes(23);
        std::string file(2'000'000, '\0');
        for (char& c : file) c = char(bytes() & 0xFF);
        WriteFile(node.Path("special.zip"), file);  // more than the receiver lives to take
        StartOptions options = Options(node);
        options.env.push_back("DSZ_STALL_SECONDS=" + std::to_string(kStallSeconds));
        TempDir received;
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        ASSERT_TRUE(WalkToConfirmation(door, p.letter));
        int line = StartTransfer(door, p.begin);
        ASSERT_GE(line, 0) << door.Describe();
        Receiver receiver;
        ASSERT_TRUE(StartReceiver(receiver, p.receiver, received.path, line));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (receiver.bytesFromLine < 20000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(receiver.bytesFromLine, 20000) << door.Describe();
        kill(receiver.pid, SIGKILL);
        const auto died = std::chrono::steady_clock::now();
        FinishReceiver(receiver, 5);
        door.ReturnLine();
        std::this_thread::sleep_until(died + std::chrono::seconds(kStallSeconds - 1));
        ASSERT_TRUE(door.Send("\r"));
        ASSERT_TRUE(door.WaitForText("Please enter the letter of your choice now: >>", Screen::Caller,
                                     3.0 * kStallSeconds))
            << door.Describe();
        const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - died).count();
        EXPECT_LT(held, kStallSeconds + 4.0) << "the node was held " << held << " s";
        EXPECT_EQ(door.Row(9), " Would you like to try this process again?") << door.Dump();
        ASSERT_TRUE(door.Send("n"));
        ASSERT_TRUE(door.WaitForText("The Fenwold BBS is the world's exclusive home of Trovander")) << door.Describe();
        EXPECT_TRUE(door.ExitsWith(0));
    }
}

TEST(Download, LocalSessionIsRefusedAndRunsNothing) {
    Node node;
    WriteNode(node);
    const std::string dorinfo = "Fenwold BBS\r\nORVEL\r\nTAMSIN\r\nCOM0\r\n38400 BAUD,N,8,1\r\n0\r\nADA\r\nCALLER\r\n"
                                "RIVERTON, WY\r\n1\r\n 20\r\n";
    WriteFile(node.Path("DORINFO1.DEF"), dorinfo + " 60\r\n");
    WriteFile(node.Path("trovd.cfg"), "DORINFO1.DEF\r\nSample BBS\r\nSam\r\nSysop\r\ncaller.rec\r\nspecial.zip\r\n30\r\ntrovd.bbs\r\n");
    const std::string staleLog = "z  40000 38400 bps 3324 cps   0 errors     0 1024 SPECIAL.ZIP 0\r\n";
    WriteFile(node.Path("dszlog.log"), staleLog);
    StartOptions options = Options(node);
    options.line = LineSetup::DeviceAndSysop;
    DoorProcess door;
    ASSERT_TRUE(door.Start(options));
    const Screen sysop = Screen::Sysop;
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue", sysop)) << door.Describe();
    ASSERT_TRUE(door.TypeSysop("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:", sysop)) << door.Describe();
    ASSERT_TRUE(door.TypeSysop("a"));
    ASSERT_TRUE(door.WaitForText("The sysop's special file follows.", sysop)) << door.Describe();
    ASSERT_TRUE(door.TypeSysop("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter the letter of your choice now: >>", sysop)) << door.Describe();
    ASSERT_TRUE(door.TypeSysop("Z"));
    ASSERT_TRUE(door.WaitForText("to BEGIN the transfer, or any other key to abort. >>", sysop)) << door.Describe();
    ASSERT_TRUE(door.TypeSysop("B"));
    // The refusal stands for two seconds after the promise.
    // Both rows of it, which may reach the sysop's terminal in two pieces.
    ASSERT_TRUE(door.WaitUntil(
        [&] {
            return door.Row(1, sysop).find("You can't run this door locally, since it requires that a file be") !=
                       std::string::npos &&
                   door.Row(2, sysop).find("sent out over your modem.") != std::string::npos;
        },
        "the local refusal on rows 1 and 2"))
        << door.Describe();
    ASSERT_TRUE(door.WaitForText("Welcome to the Trovander Door!", sysop)) << door.Describe();
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:", sysop)) << door.Describe();
    ASSERT_TRUE(door.TypeSysop("c"));
    EXPECT_TRUE(door.ExitsWith(0));
    EXPECT_EQ(door.Raw(), "");
    EXPECT_EQ(ReadFile(node.Path("dszlog.log")), staleLog);
    EXPECT_FALSE(PathExists(node.Path("lastcall.txt")));
    EXPECT_EQ(ReadFile(node.Path("bbs-dsz.log")), kBbsLog);
    std::string back = ReadFile(node.Path("DORINFO1.DEF"));
    EXPECT_TRUE(back == dorinfo + " 60\r\n" || back == dorinfo + " 59\r\n") << Escaped(back);
}

// The configuration of a DOOR.SYS node with this file as the one the caller must download.
void RequireFile(const Node& node, const std::string& file) {
    WriteFile(node.Path("trovd.cfg"), "DOOR.SYS\r\nSample BBS\r\nSam\r\nSysop\r\ncaller.rec\r\n" + file + "\r\n30\r\ntrovd.bbs\r\n");
}

// A ZModem caller whose receiver is rz, on a slow network: its closing header ends in CR LF, which comes
// after the engine has ended. The door does not take it for the caller's Enter: the success screen stands, at the top of
// a terminal that does not home the cursor on a clear, and names the file without the folder it is kept
// in (the configuration gives a whole path).
TEST(Download, ZmodemCallerSeesTheSuccessScreenAndItsPause) {
    Node node;
    WriteNode(node);
    RequireFile(node, node.Path("special.zip"));
    TempDir received;
    DoorProcess door;
    ASSERT_TRUE(door.Start(Options(node)));
    ASSERT_TRUE(WalkToConfirmation(door, "Z"));
    int line = StartTransfer(door, "B");
    ASSERT_GE(line, 0) << door.Describe();
    Receiver receiver;
    receiver.lateZfinEndMs = 1500;
    ASSERT_TRUE(StartReceiver(receiver, {"rz"}, received.path, line));
    EXPECT_EQ(ReceiverEnd(receiver, door), 0);
    door.ReturnLine();
    EXPECT_EQ(ReadFile(received.Path("special.zip")), ReadFile(node.Path("special.zip")));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
    EXPECT_EQ(door.Row(7), Centred("From this end, it appears you have successfully downloaded")) << door.Dump();
    EXPECT_EQ(door.Row(8), std::string(33, ' ') + "SPECIAL.ZIP.") << door.Dump();
    EXPECT_EQ(door.Raw().find(node.dir.path), std::string::npos) << "the server's folder was shown";
    // The pause waits for the caller, whatever the receiver sent at its end.
    EXPECT_FALSE(door.WaitExit(2).ended) << door.Describe();
    EXPECT_NE(door.Row(7).find("successfully downloaded"), std::string::npos) << door.Dump();
    ASSERT_TRUE(door.Send("\r"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    EXPECT_NE(ReadFile(node.Path("lastcall.txt")).find(". They now have a copy of " + node.Path("special.zip")),
              std::string::npos);
}

// rz on a terminal of its own, behind a BBS relay that reads the door's line only every 20 to 50 ms and
// adds nothing (no socketpair relay of the harness between them). The sender's closing "OO" reaches rz
// however late the line is read, so rz ends at once: no repeat of its closing header reaches the
// success screen as an Enter, and the screen waits for the caller's own.
TEST(Download, ZmodemCallerBehindASlowRelaySeesTheSuccessScreenAndItsPause) {
    for (const char* letter : {"Z", "M"}) {
        SCOPED_TRACE(letter);
        Node node;
        WriteNode(node);
        TempDir received;
        DoorProcess door;
        ASSERT_TRUE(door.Start(Options(node)));
        ASSERT_TRUE(WalkToConfirmation(door, letter));
        int line = StartTransfer(door, "B");
        ASSERT_GE(line, 0) << door.Describe();
        EXPECT_EQ(RunReceiverBehindSlowRelay({"rz"}, received.path, line), 0);
        close(line);
        door.ReturnLine();
        EXPECT_TRUE(ReadFile(received.Path("special.zip")) == ReadFile(node.Path("special.zip")));
        ExpectSuccessThenClosing(door);
        ExpectCallerRecorded(node, "", Today());
    }
}

// zmodem.js as the receiver and @xterm/headless as the screen, the web terminal's pair, behind the same
// slow relay: zmodem.js fails a session whose closing "OO" does not come first. The script checks the
// success screen on its screen, that it waits, and that Enter brings the closing screen.
TEST(Download, WebTerminalCallerSeesTheSuccessScreenAndItsPause) {
    const std::string script = std::string(SOURCE_DIR) + "/tests/node/zmodem-caller.js";
    ASSERT_TRUE(PathExists(std::string(SOURCE_DIR) + "/tests/node/node_modules/zmodem.js"))
        << "zmodem.js is not installed: run scripts/install-deps.sh";
    Node node;
    WriteNode(node);
    TempDir received;
    DoorProcess door;
    ASSERT_TRUE(door.Start(Options(node)));
    ASSERT_TRUE(WalkToConfirmation(door, "Z"));
    int line = StartTransfer(door, "B");
    ASSERT_GE(line, 0) << door.Describe();
    int toCaller[2], fromCaller[2];
    ASSERT_EQ(pipe2(toCaller, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromCaller, O_CLOEXEC), 0);
    const std::string errors = received.Path("node-stderr.txt");
    pid_t caller = fork();
    if (caller == 0) {
        dup2(toCaller[0], STDIN_FILENO);
        dup2(fromCaller[1], STDOUT_FILENO);
        int log = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) dup2(log, STDERR_FILENO);
        execlp("node", "node", script.c_str(), received.path.c_str(), nullptr);
        _exit(127);
    }
    close(toCaller[0]);
    close(fromCaller[1]);
    ASSERT_GT(caller, 0);
    EXPECT_EQ(RelaySlowly(line, fromCaller[0], toCaller[1], caller, 90), 0) << ReadFile(errors);
    close(toCaller[1]);
    close(fromCaller[0]);
    close(line);
    door.ReturnLine();
    EXPECT_TRUE(ReadFile(received.Path("special.zip")) == ReadFile(node.Path("special.zip")));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    ExpectCallerRecorded(node, "", Today());
}

// A required file whose name is shell syntax, blanks included, is one argument for the engine: the
// file is sent, and nothing but the engine runs.
TEST(Download, RequiredFileNamedLikeShellCommandsIsSentAsIs) {
    const std::string name = "a;touch x$(touch y)`touch z`.zip";
    Node node;
    WriteNode(node);
    RequireFile(node, name);
    std::string bytes = ReadFile(node.Path("special.zip")).substr(0, 5000);
    WriteFile(node.Path(name), bytes);
    TempDir received;
    DoorProcess door;
    ASSERT_TRUE(door.Start(Options(node)));
    ASSERT_TRUE(WalkToConfirmation(door, "Z"));
    int line = StartTransfer(door, "B");
    ASSERT_GE(line, 0) << door.Describe();
    Receiver receiver;
    ASSERT_TRUE(StartReceiver(receiver, {"rz"}, received.path, line));
    EXPECT_EQ(ReceiverEnd(receiver, door), 0);
    door.ReturnLine();
    EXPECT_TRUE(ReadFile(received.Path(name)) == bytes);
    ASSERT_TRUE(door.WaitForText("From this end, it appears you have successfully downloaded")) << door.Describe();
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
    ASSERT_TRUE(door.Send("\r"));
    EXPECT_TRUE(door.ExitsWith(0));
    EXPECT_NE(ReadFile(node.Path("lastcall.txt")).find(". They now have a copy of " + name + ", and were upgraded\r\n"),
              std::string::npos);
    EXPECT_TRUE(ReadFile(node.Path("caller.rec")).ends_with("\r\n 1\r\n 4\r\n 0\r\n"));
    for (const char* trace : {"x", "y", "z"}) {
        EXPECT_FALSE(PathExists(node.Path(trace))) << trace;
        EXPECT_FALSE(PathExists(received.Path(trace))) << trace;
    }
}

}  // namespace
}  // namespace e2e
