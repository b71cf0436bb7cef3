// The door when things go wrong around it, end to end: a caller who hangs up at any prompt, folders
// that are missing or read-only, a required file or a transfer engine that is not there, an engine
// that never ends, and a disk that fills up while the door writes its records.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "Harness.h"
#include "Node.h"
#include "Receiver.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

const std::string kPausePrompt = std::string(26, ' ') + "Press <ENTER> to Continue";

double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Keys typed, then a wait until the door has sent the bytes that show it took them.
testing::AssertionResult ToMenu(DoorProcess& door) {
    if (auto seen = door.WaitForRaw("> to Continue "); !seen) return seen;
    return Answer(door, "\r", "Please enter your selection now: ");
}

testing::AssertionResult ToSendForm(DoorProcess& door) {
    if (auto r = ToMenu(door); !r) return r;
    return Answer(door, "a", "> to Continue ");
}

testing::AssertionResult ToProtocolMenu(DoorProcess& door) {
    if (auto r = ToSendForm(door); !r) return r;
    return Answer(door, "\r", "Please enter the letter of your choice now: >> ");
}

// XModem chosen, the door asking for the last confirmation.
testing::AssertionResult ToConfirmation(DoorProcess& door) {
    if (auto r = ToProtocolMenu(door); !r) return r;
    return Answer(door, "x", "to BEGIN the transfer, or any other key to abort. >> ");
}

// The caller's B; once the door has cleared the screen for the engine the line is lent out, or given
// away for good (-1 when that did not happen).
int StartTransfer(DoorProcess& door, bool forGood = false) {
    size_t from = door.Raw().size();
    if (!door.Send("b") || !door.WaitForRaw("Here it comes. Catch it!", from)) return -1;
    if (!door.WaitForRaw("\x1b[2J\x1b[H", door.Raw().find("Here it comes. Catch it!", from))) return -1;
    return forGood ? door.GiveAwayLine() : door.LendLine();
}

// An XModem receiver takes the file on the lent line, and the line comes back once it is done.
testing::AssertionResult ReceiveFile(DoorProcess& door, Receiver& receiver, const std::string& folder) {
    int fd = StartTransfer(door);
    if (fd < 0) return testing::AssertionFailure() << "no transfer started" << door.Describe();
    if (!StartReceiver(receiver, {"rx", "special.zip"}, folder, fd)) {
        close(fd);
        door.ReturnLine();
        return testing::AssertionFailure() << "rx cannot be started";
    }
    int status = AwaitReceiver(receiver, [&] { return door.WaitExit(0).ended; });
    door.ReturnLine();
    if (status != 0) return testing::AssertionFailure() << "rx ended with " << status << door.Describe();
    return testing::AssertionSuccess();
}

testing::AssertionResult ToSuccessPause(DoorProcess& door, Receiver& receiver, const std::string& folder) {
    if (auto r = ToConfirmation(door); !r) return r;
    if (auto r = ReceiveFile(door, receiver, folder); !r) return r;
    if (auto r = door.WaitForText("You will now be returned to the BBS."); !r) return r;
    return door.WaitUntil([&] { return door.Row(23) == kPausePrompt; }, "the success pause");
}

// The caller record, the caller list, the bulletin and the notice after a success with special.zip,
// for the sample node's caller record of three lines and a caller list that was empty.
void ExpectCallerRecorded(const Node& node) {
    std::string record = "ADA CALLER\r\nRIVERTON, WY\r\nline 3\r\n";
    for (int line = 4; line <= 11; ++line) record += "\r\n";
    record += "30\r\n";
    for (int line = 13; line <= 16; ++line) record += "\r\n";
    EXPECT_EQ(ReadFile(node.Path("caller.rec")), record + " 1\r\n 39\r\n 0\r\n");
    std::string list = ReadFile(node.Path("trovd.dat"));
    EXPECT_EQ(list.size(), 64u) << Escaped(list);
    EXPECT_EQ(list.substr(0, 34), "ADA CALLER" + std::string(24, ' '));
    std::string bulletin = ReadFile(node.Path("trovd.bbs"));
    EXPECT_TRUE(bulletin.starts_with("@CLS@\r\n")) << Escaped(bulletin);
    EXPECT_NE(bulletin.find("@03@\r\n" + list + " \r\n"), std::string::npos) << Escaped(bulletin);
    EXPECT_TRUE(bulletin.ends_with("@PAUSE@\r\n"));
    EXPECT_NE(ReadFile(node.Path("lastcall.txt")).find(". They now have a copy of special.zip, and were upgraded\r\n"),
              std::string::npos);
}

bool NoticeSaysFailed(const Node& node, const std::string& file = "special.zip") {
    return ReadFile(node.Path("lastcall.txt")).find(". They did not download " + file + ", and were not\r\nupgraded.\r\n") !=
           std::string::npos;
}

// One error log line, whole, for this error number at location 0.
testing::AssertionResult IsErrorLogLine(const std::string& line, int number) {
    std::regex form("Marlstone: ERROR #  " + std::to_string(number) +
                    "  in Line 0  ON [01][0-9]-[0-3][0-9]-20[0-9][0-9] AT [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\r\n");
    if (std::regex_match(line, form)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not a whole log line for error " << number << ": " << Escaped(line);
}

// What the caller got after the given bytes: nothing but line ends, blanks and colour resets, so that
// nothing of a failure reaches the caller's screen.
testing::AssertionResult NothingShownAfter(const std::string& raw, const std::string& last) {
    size_t at = raw.rfind(last);
    if (at == std::string::npos) return testing::AssertionFailure() << "never sent " << Escaped(last);
    std::string rest = std::regex_replace(raw.substr(at + last.size()), std::regex("\x1b\\[[0-9;]*m"), "");
    if (rest.find_first_not_of("\r\n ") == std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "sent after " << Escaped(last) << ": " << Escaped(rest);
}

// ---------------------------------------------------------------------------------------------------
// Hang-up at every prompt.

struct Call {
    Node node;
    TempDir received;
    DoorProcess door;
    Receiver receiver;
};

enum class Left { Nothing, FailureNotice, Records };

struct Prompt {
    const char* name;
    std::function<testing::AssertionResult(Call&)> reach;
    Left left;
};

TEST(Robustness, HangUpAtEveryPromptEndsThroughCarrierLoss) {
    const Prompt prompts[] = {
        {"intro", [](Call& c) { return c.door.WaitForRaw("> to Continue "); }, Left::Nothing},
        {"main menu", [](Call& c) { return ToMenu(c.door); }, Left::Nothing},
        {"help page",
         [](Call& c) {
             if (auto r = ToMenu(c.door); !r) return r;
             return Answer(c.door, "b", "> to Exit ");
         },
         Left::Nothing},
        {"end of help",
         [](Call& c) {
             if (auto r = ToMenu(c.door); !r) return r;
             if (auto r = Answer(c.door, "b", "> to Exit "); !r) return r;
             if (auto r = Answer(c.door, "\r", "Help line 30"); !r) return r;
             return c.door.WaitUntil([&] { return c.door.Row(23) == kPausePrompt; }, "the pause after help");
         },
         Left::Nothing},
        {"send form", [](Call& c) { return ToSendForm(c.door); }, Left::Nothing},
        {"protocol menu", [](Call& c) { return ToProtocolMenu(c.door); }, Left::Nothing},
        {"confirmation", [](Call& c) { return ToConfirmation(c.door); }, Left::Nothing},
        {"transfer",
         [](Call& c) {
             if (auto r = ToConfirmation(c.door); !r) return r;
             int fd = StartTransfer(c.door, true);
             if (fd < 0) return testing::AssertionFailure() << "no transfer started";
             // The receiver's end of the line goes away a fifth of the way through the file.
             c.receiver.cutAfterBytes = 8000;
             if (!StartReceiver(c.receiver, {"rx", "special.zip"}, c.received.path, fd))
                 return testing::AssertionFailure() << "rx cannot be started";
             return c.door.WaitUntil([&] { return c.receiver.bytesFromLine >= 8000; }, "the line cut mid-transfer");
         },
         Left::FailureNotice},
        {"retry question",
         [](Call& c) {
             if (auto r = ToConfirmation(c.door); !r) return r;
             std::remove(c.node.Path("special.zip").c_str());
             if (auto r = Answer(c.door, "b", "Choose [N] to return to the BBS."); !r) return r;
             return c.door.WaitForText("Please enter the letter of your choice now: >>");
         },
         Left::FailureNotice},
        {"success pause", [](Call& c) { return ToSuccessPause(c.door, c.receiver, c.received.path); }, Left::Records},
    };
    for (const Prompt& prompt : prompts) {
        SCOPED_TRACE(prompt.name);
        Call call;
        call.node.Write();
        ASSERT_TRUE(call.door.Start(call.node.Options()));
        ASSERT_TRUE(prompt.reach(call)) << call.door.Describe();
        if (prompt.left == Left::Records) ExpectCallerRecorded(call.node);

        auto hungUp = SteadyClock::now();
        call.door.HangUp();
        EXPECT_TRUE(call.door.ExitsWith(0)) << call.door.Describe();
        printf("hang-up at the %-14s the door ended %.2f s later\n", prompt.name, SecondsSince(hungUp));
        EXPECT_TRUE(call.door.WaitSessionEnd(5));
        ExpectDoorSysWrittenBack(call.node);
        // The retry question is reached with the required file gone, which the sysop is told of.
        if (std::string(prompt.name) == "retry question") {
            EXPECT_TRUE(IsErrorLogLine(ReadFile(call.node.Path("MARLST.ERR")), 53));
        } else {
            EXPECT_FALSE(PathExists(call.node.Path("MARLST.ERR")));
        }
        EXPECT_FALSE(PathExists(call.node.Path("dszlog.log")));
        switch (prompt.left) {
            case Left::Nothing:
                EXPECT_FALSE(PathExists(call.node.Path("lastcall.txt")));
                EXPECT_FALSE(PathExists(call.node.Path("trovd.dat")));
                break;
            case Left::FailureNotice:
                EXPECT_TRUE(NoticeSaysFailed(call.node)) << ReadFile(call.node.Path("lastcall.txt"));
                EXPECT_FALSE(PathExists(call.node.Path("trovd.dat")));
                break;
            case Left::Records:
                ExpectCallerRecorded(call.node);
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Folders that are missing or cannot be written, files and programs that are not there.

// Runs the door as an ordinary user when the tests run as root, for whom no folder is read-only; from
// copies that user can reach, which `programs` holds.
StartOptions AsOrdinaryUser(StartOptions options, const TempDir& programs) {
    if (geteuid() != 0) return options;
    options.args.insert(options.args.begin(),
                        {"--reuid=65534", "--regid=65534", "--clear-groups", ProgramsForAnyUser(programs) + "/trovander"});
    options.program = "/usr/bin/setpriv";
    return options;
}

void MakeReadOnlyFolderWithWritableFiles(const Node& node) {
    for (const auto& entry : fs::directory_iterator(node.dir.path))
        fs::permissions(entry.path(), fs::perms(0666));
    fs::permissions(node.dir.path, fs::perms(0555));
}

// Names in the folder that the door would have left behind from a rewrite.
std::vector<std::string> TemporaryFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".") && name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
}

TEST(Robustness, ReadOnlyNodeFolderStillGetsItsDropFileBack) {
    Node node;
    node.Write();
    MakeReadOnlyFolderWithWritableFiles(node);
    struct stat before {};
    ASSERT_EQ(stat(node.Path("DOOR.SYS").c_str(), &before), 0);
    TempDir programs;
    DoorProcess door;
    ASSERT_TRUE(door.Start(AsOrdinaryUser(node.Options(), programs)));
    ASSERT_TRUE(ToMenu(door)) << door.Describe();
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    // Rewritten where it is: the folder takes no new file.
    struct stat after {};
    ASSERT_EQ(stat(node.Path("DOOR.SYS").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ExpectDoorSysWrittenBack(node);
    EXPECT_EQ(TemporaryFiles(node.dir.path), std::vector<std::string>{});
    EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
    fs::permissions(node.dir.path, fs::perms(0755));
}

struct TrapCase {
    const char* name;
    std::function<void(Node&)> prepare;
    std::function<testing::AssertionResult(Node&, DoorProcess&, Receiver&, const std::string&)> walk;
    int errorNumber;
    std::string lastShown;  // what the caller gets last before the failure
    bool readOnly = false;
};

TEST(Robustness, UnwritableOrMissingPlacesEndInTheErrorTrap) {
    const TrapCase cases[] = {
        {"caller record in a missing folder",
         [](Node& node) { WriteFile(node.Path("trovd.cfg"),
             "DOOR.SYS\r\nSample BBS\r\nSam\r\nSysop\r\ngone\\caller.rec\r\nspecial.zip\r\n30\r\ntrovd.bbs\r\n"); },
         [](Node&, DoorProcess&, Receiver&, const std::string&) { return testing::AssertionSuccess(); }, 76,
         "\x1b[6n\r\xE2\x94\x80\x1b[6n\r\x1b[K"},  // both probes, the second one erased
        {"drop file's folder gone before the end",
         [](Node& node) {
             WriteFile(node.Path("trovd.cfg"),
                       "drop\\DOOR.SYS\r\nSample BBS\r\nSam\r\nSysop\r\ncaller.rec\r\nspecial.zip\r\n30\r\ntrovd.bbs\r\n");
             fs::create_directory(node.Path("drop"));
             fs::rename(node.Path("DOOR.SYS"), node.Path("drop/DOOR.SYS"));
         },
         [](Node& node, DoorProcess& door, Receiver&, const std::string&) {
             if (auto r = ToMenu(door); !r) return r;
             fs::rename(node.Path("drop"), node.Path("drop.moved"));
             return Answer(door, "c", "All rights reserved.");
         },
         76, "All rights reserved."},
    };
    for (const TrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        node.Write();
        c.prepare(node);
        std::string dropFile = PathExists(node.Path("DOOR.SYS")) ? node.Path("DOOR.SYS") : node.Path("drop/DOOR.SYS");
        std::string dropBefore = ReadFile(dropFile);
        TempDir received, programs;
        DoorProcess door;
        Receiver receiver;
        ASSERT_TRUE(door.Start(c.readOnly ? AsOrdinaryUser(node.Options(), programs) : node.Options()));
        ASSERT_TRUE(c.walk(node, door, receiver, received.path)) << door.Describe();
        EXPECT_TRUE(door.ExitsWith(1)) << door.Describe();
        EXPECT_TRUE(door.WaitSessionEnd(5));
        EXPECT_TRUE(IsErrorLogLine(ReadFile(node.Path("MARLST.ERR")), c.errorNumber));
        EXPECT_TRUE(NothingShownAfter(door.Raw(), c.lastShown));
        // The trap gives nothing back to the BBS.
        std::string dropAfter = PathExists(dropFile) ? dropFile : node.Path("drop.moved/DOOR.SYS");
        EXPECT_EQ(ReadFile(dropAfter), dropBefore);
        EXPECT_EQ(TemporaryFiles(node.dir.path), std::vector<std::string>{});
        if (c.readOnly) fs::permissions(node.dir.path, fs::perms(0755));
    }
}

struct RecordFileCase {
    const char* name;
    std::function<void(Node&)> prepare;
    bool asOrdinaryUser;
    bool listed, bulletinMade, noticeWritten;
    std::vector<int> logged;                // the error numbers of MARLST.ERR's lines, in order
    std::vector<std::string> said;          // what standard error says, naming each file
};

// A record file the door may not write after a good download costs that file alone: each failure is
// logged, naming the file and what to do; the other records are written; the caller sees the success
// screen and the closing screen, and the BBS gets its drop file back.
TEST(Robustness, RecordFileThatCannotBeWrittenCostsThatFileAlone) {
    const RecordFileCase cases[] = {
        // A folder in the list's place stops root too.
        {"caller list is a folder", [](Node& node) { fs::create_directory(node.Path("trovd.dat")); }, false, false,
         false, true, {75, 75},
         {"this caller was not added to the caller list: Path/File access error (error 75) with the caller list "
          "trovd.dat: it cannot be used as a file; check what stands at that path; logged in MARLST.ERR",
          "the bulletin was not made again: Path/File access error (error 75) with the caller list trovd.dat"}},
        {"bulletin in a missing folder",
         [](Node& node) {
             WriteFile(node.Path("trovd.cfg"),
                       "DOOR.SYS\r\nSample BBS\r\nSam\r\nSysop\r\ncaller.rec\r\nspecial.zip\r\n30\r\ngone/trovd.bbs\r\n");
         },
         false, true, false, true, {76},
         {"the bulletin was not made again: Path not found (error 76) with the bulletin gone/trovd.bbs: a folder on "
          "its path is missing; check the path; logged in MARLST.ERR"}},
        {"sysop notice is a folder", [](Node& node) { fs::create_directory(node.Path("lastcall.txt")); }, false, true,
         true, false, {75},
         {"the sysop notice was not written: Path/File access error (error 75) with the sysop notice lastcall.txt"}},
        // The folder takes no new file: the caller record and the drop file are rewritten in place, and
        // none of the files that are not there yet can be made.
        {"read-only node folder",
         [](Node& node) {
             WriteFile(node.Path("MARLST.ERR"), "");
             MakeReadOnlyFolderWithWritableFiles(node);
         },
         true, false, false, false, {70, 70, 70},
         {"this caller was not added to the caller list: Permission denied (error 70) with the caller list trovd.dat",
          "the bulletin was not made again: Permission denied (error 70) with the caller list trovd.dat",
          "the sysop notice was not written: Permission denied (error 70) with the sysop notice lastcall.txt"}},
    };
    for (const RecordFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        node.Write();
        c.prepare(node);
        TempDir received, programs;
        DoorProcess door;
        Receiver receiver;
        ASSERT_TRUE(door.Start(c.asOrdinaryUser ? AsOrdinaryUser(node.Options(), programs) : node.Options()));
        ASSERT_TRUE(ToSuccessPause(door, receiver, received.path)) << door.Describe();
        EXPECT_NE(door.Row(7).find("From this end, it appears you have successfully downloaded"), std::string::npos)
            << door.Dump();
        ASSERT_TRUE(door.Send("\r"));
        ASSERT_TRUE(door.WaitForText("The Fenwold BBS is the world's exclusive home of Trovander")) << door.Describe();
        EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
        EXPECT_TRUE(door.WaitSessionEnd(5));
        ExpectDoorSysWrittenBack(node);
        EXPECT_NE(ReadFile(node.Path("caller.rec")).find("\r\n 1\r\n 39\r\n 0\r\n"), std::string::npos);
        EXPECT_EQ(fs::is_regular_file(node.Path("trovd.dat")), c.listed);
        if (c.listed) {
            EXPECT_EQ(ReadFile(node.Path("trovd.dat")).size(), 64u);
        }
        EXPECT_EQ(fs::is_regular_file(node.Path("trovd.bbs")), c.bulletinMade);
        if (c.bulletinMade) {
            EXPECT_NE(ReadFile(node.Path("trovd.bbs")).find("@03@\r\n" + ReadFile(node.Path("trovd.dat"))),
                      std::string::npos);
        }
        EXPECT_EQ(fs::is_regular_file(node.Path("lastcall.txt")) &&
                      ReadFile(node.Path("lastcall.txt")).find("They now have a copy of special.zip") != std::string::npos,
                  c.noticeWritten);
        std::vector<std::string> log = CrLfLines(ReadFile(node.Path("MARLST.ERR")));
        ASSERT_EQ(log.size(), c.logged.size()) << ReadFile(node.Path("MARLST.ERR"));
        for (size_t i = 0; i < log.size(); ++i) EXPECT_TRUE(IsErrorLogLine(log[i] + "\r\n", c.logged[i]));
        for (const std::string& said : c.said)
            EXPECT_NE(door.StderrLog().find("trovander: " + said), std::string::npos) << door.StderrLog();
        EXPECT_EQ(TemporaryFiles(node.dir.path), std::vector<std::string>{});
        if (c.asOrdinaryUser) fs::permissions(node.dir.path, fs::perms(0755));
    }
}

// A copy of trovander in a folder of its own, with or without a dsz beside it.
std::string ProgramFolder(const TempDir& dir, const std::string& dszScript) {
    std::string bin = dir.Path("bin");
    fs::create_directories(bin);
    fs::copy_file(TROVANDER_BIN, bin + "/trovander");
    fs::permissions(bin + "/trovander", fs::perms(0755));
    if (!dszScript.empty()) {
        WriteFile(bin + "/dsz", dszScript);
        fs::permissions(bin + "/dsz", fs::perms(0755));
    }
    return bin;
}

struct NoTransferCase {
    const char* name;
    std::string requiredFile;  // as configured
    bool removeBeforeB;        // the file goes between the protocol menu and the caller's B
    bool noDsz;                // trovander runs from a folder without dsz, on a PATH without it
    int logged = 0;            // the error number logged for the sysop; 0: none
    std::string said = "";     // what standard error says then
};

// A required file that cannot be sent is the sysop's to mend: MARLST.ERR and standard error name it;
// the caller is told the transfer failed and may try again.
TEST(Robustness, TransferThatCannotRunIsAFailedTransfer) {
    const NoTransferCase cases[] = {
        {"required file vanished before the transfer", "special.zip", true, false, 53,
         "the required file cannot be sent, so the caller's download failed: File not found (error 53) with the "
         "required file special.zip: check that it is there and that its name is right; logged in MARLST.ERR"},
        {"required file in a missing folder", "gone\\special.zip", false, false, 76,
         "the required file cannot be sent, so the caller's download failed: Path not found (error 76) with the "
         "required file gone\\special.zip: a folder on its path is missing; check the path; logged in MARLST.ERR"},
        {"required file is a folder", "files", false, false, 75,
         "the required file cannot be sent, so the caller's download failed: Path/File access error (error 75) with "
         "the required file files: it cannot be used as a file; check what stands at that path; logged in MARLST.ERR"},
        {"dsz not installed", "special.zip", false, true},
    };
    for (const NoTransferCase& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        node.Write();
        WriteFile(node.Path("trovd.cfg"), "DOOR.SYS\r\nSample BBS\r\nSam\r\nSysop\r\ncaller.rec\r\n" + c.requiredFile +
                                              "\r\n30\r\ntrovd.bbs\r\n");
        fs::create_directory(node.Path("files"));
        TempDir programs;
        StartOptions options = node.Options();
        if (c.noDsz) {
            for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"})
                ASSERT_FALSE(PathExists(std::string(folder) + "/dsz")) << "a dsz is installed in " << folder;
            options.program = ProgramFolder(programs, "") + "/trovander";
            options.env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
            // With a sysop at the door's terminal, to see what the interpreter says there.
            options.line = LineSetup::DeviceAndSysop;
        }
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        ASSERT_TRUE(ToConfirmation(door)) << door.Describe();
        if (c.removeBeforeB) std::remove(node.Path("special.zip").c_str());
        // The caller is told the file's name, not the folder it is kept in.
        std::string shown = c.requiredFile.substr(c.requiredFile.find_last_of("/\\") + 1);
        for (char& ch : shown) ch = char(toupper(static_cast<unsigned char>(ch)));
        ASSERT_TRUE(Answer(door, "b", "There appears to have been a problem with the transfer of " + shown + "."))
            << door.Describe();
        ASSERT_TRUE(door.WaitForText("Please enter the letter of your choice now: >>")) << door.Describe();
        EXPECT_TRUE(NoticeSaysFailed(node, c.requiredFile)) << ReadFile(node.Path("lastcall.txt"));
        EXPECT_FALSE(PathExists(node.Path("dszlog.log")));
        if (c.noDsz) {
            EXPECT_NE(door.Raw(Screen::Sysop).find("dsz: Bad command or file name"), std::string::npos);
        }
        ASSERT_TRUE(Answer(door, "n", "The Fenwold BBS is the world's exclusive home of Trovander"));
        EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
        EXPECT_TRUE(door.WaitSessionEnd(5));
        ExpectDoorSysWrittenBack(node);
        if (c.logged) {
            EXPECT_TRUE(IsErrorLogLine(ReadFile(node.Path("MARLST.ERR")), c.logged));
            EXPECT_NE(door.StderrLog().find("trovander: " + c.said + "\n"), std::string::npos) << door.StderrLog();
        } else {
            EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
        }
        EXPECT_FALSE(PathExists(node.Path("trovd.dat")));
    }
}

// A dsz that is found but cannot be started (here a file that is no program) is logged, as well as
// counted as a failed transfer.
TEST(Robustness, EngineThatCannotStartIsLogged) {
    Node node;
    node.Write();
    TempDir programs;
    StartOptions options = node.Options();
    options.program = ProgramFolder(programs, "not a program\n") + "/trovander";
    DoorProcess door;
    ASSERT_TRUE(door.Start(options));
    ASSERT_TRUE(ToConfirmation(door)) << door.Describe();
    ASSERT_TRUE(Answer(door, "b", "There appears to have been a problem with the transfer of SPECIAL.ZIP."))
        << door.Describe();
    EXPECT_TRUE(IsErrorLogLine(ReadFile(node.Path("MARLST.ERR")), 75));
    ASSERT_TRUE(Answer(door, "n", "The Fenwold BBS is the world's exclusive home of Trovander"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    EXPECT_NE(door.StderrLog().find("dsz could not be started: Exec format error; logged in MARLST.ERR"),
              std::string::npos)
        << door.StderrLog();
    ExpectDoorSysWrittenBack(node);
}

// An engine that never ends holds the caller's line no longer than the caller's time: the door stops it
// then, counts the transfer as failed, and the time limit ends the session. The door's clock runs 60
// times as fast, so the caller's five minutes pass in five seconds.
TEST(Robustness, HungEngineIsStoppedWhenTheCallersTimeIsUp) {
    Node node;
    node.doorSys[17] = "300";
    node.doorSys[18] = "5";
    node.Write();
    TempDir programs;
    StartOptions options =
        UnderFaketime(node.Options(), "+0 x60", ProgramFolder(programs, "#!/bin/sh\nexec sleep 3600\n") + "/trovander");
    DoorProcess door;
    ASSERT_TRUE(door.Start(options));
    ASSERT_TRUE(ToConfirmation(door)) << door.Describe();
    auto started = SteadyClock::now();
    ASSERT_TRUE(Answer(door, "b", "Here it comes. Catch it!"));
    ASSERT_TRUE(door.WaitForRaw("There appears to have been a problem with the transfer of SPECIAL.ZIP.", 0,
                                Screen::Caller, 60))
        << door.Describe();
    printf("the hung engine was stopped %.1f s (real) after the transfer began\n", SecondsSince(started));
    ASSERT_TRUE(door.WaitForText("Sorry, but your time has expired!")) << door.Describe();
    EXPECT_TRUE(door.WaitSessionEnd()) << door.Describe();
    EXPECT_TRUE(NoticeSaysFailed(node));
    std::vector<std::string> lines = CrLfLines(ReadFile(node.Path("DOOR.SYS")));
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0], "COM1:");
    EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
}

// ---------------------------------------------------------------------------------------------------
// A disk that fills up.

// A small tmpfs mounted over a folder for the test's length.
struct SmallDisk {
    std::string path;
    bool mounted = false;
    std::string why;
    explicit SmallDisk(const std::string& folder) : path(folder) {
        if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") == 0)
            mounted = true;
        else
            why = strerror(errno);
    }
    ~SmallDisk() {
        if (mounted && umount2(path.c_str(), 0) != 0) umount2(path.c_str(), MNT_DETACH);
    }
};

long FreeBlocks(const std::string& folder) {
    struct statvfs info {};
    return statvfs(folder.c_str(), &info) == 0 ? long(info.f_bfree) : -1;
}

// Fills the disk with one file and gives back the given number of blocks.
testing::AssertionResult LeaveFree(const std::string& folder, long blocks) {
    std::string filler = folder + "/filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return testing::AssertionFailure() << "cannot make " << filler;
    std::string page(4096, 'f');
    off_t size = 0;
    while (write(fd, page.data(), page.size()) == ssize_t(page.size())) size += off_t(page.size());
    bool cut = ftruncate(fd, size - off_t(blocks) * 4096) == 0;
    close(fd);
    long free = FreeBlocks(folder);
    if (!cut || free != blocks) return testing::AssertionFailure() << "free blocks " << free << ", wanted " << blocks;
    return testing::AssertionSuccess();
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The old records: a caller record with a tail beyond its 19 lines (two blocks), a caller list of two
// blocks that the next line takes into a third, a bulletin and a notice. A second name for each keeps
// the old file's blocks in use after its rewrite, so that each write needs room of its own and every
// write in turn is the one the disk cannot take.
struct OldRecords {
    std::string record, list, bulletin = "@CLS@\r\nold bulletin\r\n@PAUSE@\r\n", notice = " \r\nold notice\r\n",
                        errorLog = "Marlstone: ERROR #  53  in Line 0  ON 12-20-2026 AT 10:00:00\r\n";
    OldRecords() {
        record = "ADA CALLER\r\nRIVERTON, WY\r\n";
        for (int line = 3; line <= 19; ++line) record += "old line " + std::to_string(line) + "\r\n";
        record += Repeat(std::string(62, 't') + "\r\n", 70);
        std::string longName(94, 'N');
        list = longName + "\r\n" + std::string(34, ' ') + "12-19-2026          09:00:00\r\n";
        list += Repeat("OLD CALLER" + std::string(24, ' ') + "12-19-2026          09:00:00\r\n", 125);
    }
};

std::string NewRecord(const OldRecords& old) {
    std::vector<std::string> lines = CrLfLines(old.record);
    lines[11] = "30";
    lines[16] = " 1";
    lines[17] = " 39";
    lines[18] = " 0";
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

bool IsNewListLine(const std::string& line) {
    return std::regex_match(line, std::regex("ADA CALLER {24}[0-9-]{10} {10}[0-9:]{8}\r\n"));
}

TEST(Robustness, FullDiskLeavesEveryRecordWholeOrAsItWas) {
    const OldRecords old;
    ASSERT_GT(old.record.size(), 4096u);
    ASSERT_EQ(old.list.size(), 8160u);
    // Which record was the first the disk could not take, for each amount of room; 5: none.
    std::set<int> firstNotWritten;
    bool succeeded = false;
    for (long room = 0; room <= 12 && !succeeded; ++room) {
        SCOPED_TRACE("free blocks " + std::to_string(room));
        Node node;
        SmallDisk disk(node.dir.path);
        if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.why;
        TempDir elsewhere, received;
        node.Write();
        WriteFile(node.Path("caller.rec"), old.record);
        WriteFile(node.Path("trovd.dat"), old.list);
        WriteFile(node.Path("trovd.bbs"), old.bulletin);
        WriteFile(node.Path("lastcall.txt"), old.notice);
        WriteFile(node.Path("MARLST.ERR"), old.errorLog);
        fs::create_directory(node.Path("kept"));
        for (const char* name : {"caller.rec", "trovd.bbs", "lastcall.txt"})
            fs::create_hard_link(node.Path(name), node.Path("kept/") + name);
        // The harness's log of the door's standard error goes elsewhere.
        fs::create_symlink(elsewhere.Path(kStderrLogName), node.Path(kStderrLogName));
        ASSERT_TRUE(LeaveFree(node.dir.path, room));

        DoorProcess door;
        Receiver receiver;
        ASSERT_TRUE(door.Start(node.Options()));
        ASSERT_TRUE(ToConfirmation(door)) << door.Describe();
        ASSERT_TRUE(ReceiveFile(door, receiver, received.path));
        // Where the records all went in, the door waits at its pause and ends at the caller's Enter; the
        // wait gives up at once when the door ended instead.
        if (door.WaitUntil([&] { return door.Row(23) == kPausePrompt; }, "the success pause")) {
            EXPECT_TRUE(door.Send("\r"));
        }
        ExitResult exit = door.WaitExit();
        ASSERT_TRUE(exit.ended) << door.Describe();
        EXPECT_EQ(exit.signal, 0);
        EXPECT_TRUE(door.WaitSessionEnd(5));

        std::string record = ReadFile(node.Path("caller.rec")), list = ReadFile(node.Path("trovd.dat")),
                    bulletin = ReadFile(node.Path("trovd.bbs")), notice = ReadFile(node.Path("lastcall.txt")),
                    drop = ReadFile(node.Path("DOOR.SYS")), errorLog = ReadFile(node.Path("MARLST.ERR"));
        bool written[5] = {record != old.record, list != old.list, bulletin != old.bulletin, notice != old.notice,
                           drop != node.DoorSysBytes()};
        if (written[0]) {
            EXPECT_EQ(record, NewRecord(old));
        }
        if (written[1]) {
            ASSERT_EQ(list.substr(0, old.list.size()), old.list);
            EXPECT_TRUE(IsNewListLine(list.substr(old.list.size()))) << Escaped(list.substr(old.list.size()));
        }
        if (written[2]) {
            EXPECT_TRUE(bulletin.starts_with("@CLS@\r\n"));
            EXPECT_NE(bulletin.find("@03@\r\n" + list + " \r\n"), std::string::npos);
            EXPECT_TRUE(bulletin.ends_with("@PAUSE@\r\n"));
        }
        if (written[3]) {
            EXPECT_EQ(CrLfLines(notice).size(), 8u);
            EXPECT_NE(notice.find(". They now have a copy of special.zip, and were upgraded\r\n"), std::string::npos);
        }
        if (written[4]) ExpectDoorSysWrittenBack(node);
        int first = 0;
        while (first < 5 && written[first]) ++first;
        firstNotWritten.insert(first);
        // A caller record that cannot be written ends the door in the error trap, before the others; the
        // list, the bulletin and the notice each cost only themselves; the drop file's is the trap's.
        int lost = written[0] ? 0 : 1;
        if (written[0])
            for (int n = 1; n <= 4; ++n) lost += written[n] ? 0 : 1;
        if (!written[0]) {
            for (int later = 1; later < 5; ++later) EXPECT_FALSE(written[later]) << "record " << later << " written";
        }
        EXPECT_EQ(exit.code, written[4] ? 0 : 1);
        if (first == 5) succeeded = true;
        // The error log had room in its last block: a whole line for each record lost.
        ASSERT_EQ(errorLog.substr(0, old.errorLog.size()), old.errorLog);
        std::vector<std::string> added = CrLfLines(errorLog.substr(old.errorLog.size()));
        EXPECT_EQ(added.size(), size_t(lost));
        for (const std::string& line : added) EXPECT_TRUE(IsErrorLogLine(line + "\r\n", 61));
        EXPECT_EQ(TemporaryFiles(node.dir.path), std::vector<std::string>{});
        printf("%ld free blocks: %d of the 5 records written before the first lost, %d lost, exit code %d\n", room,
               first, lost, exit.code);
    }
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(firstNotWritten, (std::set<int>{0, 1, 2, 3, 4, 5}));
}

// On a full disk the error log's line is lost, and no piece of it is left.
TEST(Robustness, FullDiskLosesTheErrorLogLineWhole) {
    Node node;
    SmallDisk disk(node.dir.path);
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.why;
    TempDir elsewhere;
    node.Write();
    fs::create_symlink(elsewhere.Path(kStderrLogName), node.Path(kStderrLogName));
    ASSERT_TRUE(LeaveFree(node.dir.path, 0));
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(ToMenu(door)) << door.Describe();
    ASSERT_TRUE(Answer(door, "c", "All rights reserved."));
    EXPECT_TRUE(door.ExitsWith(1)) << door.Describe();
    EXPECT_EQ(ReadFile(node.Path("MARLST.ERR")), "");
    EXPECT_EQ(ReadFile(node.Path("DOOR.SYS")), node.DoorSysBytes());
    EXPECT_EQ(TemporaryFiles(node.dir.path), std::vector<std::string>{});
}

// A transfer that failed while the disk is full must not turn into a success: the engine cannot write
// its log then, and a log file left empty would read as a successful transfer.
TEST(Robustness, FullDiskNeverTurnsAFailedTransferIntoASuccess) {
    Node node;
    SmallDisk disk(node.dir.path);
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.why;
    TempDir elsewhere;
    node.Write();
    fs::create_symlink(elsewhere.Path(kStderrLogName), node.Path(kStderrLogName));
    ASSERT_TRUE(LeaveFree(node.dir.path, 0));
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(ToConfirmation(door)) << door.Describe();
    // The caller's side cancels as soon as the engine runs. The failure is told (or, where even the
    // door's copy of its failure log cannot be made, the error trap ends the session); the caller then
    // goes back to the BBS.
    int line = StartTransfer(door);
    ASSERT_GE(line, 0) << door.Describe();
    const std::string cancel(10, '\x18');
    EXPECT_EQ(write(line, cancel.data(), cancel.size()), ssize_t(cancel.size()));
    close(line);
    door.ReturnLine();
    ASSERT_TRUE(door.WaitUntil(
        [&] { return door.Raw().find("Would you like to try this process again?") != std::string::npos || door.WaitExit(0).ended; },
        "the failure told or the door ended"))
        << door.Describe();
    if (!door.WaitExit(0).ended) {
        ASSERT_TRUE(door.Send("n"));
    }
    ExitResult exit = door.WaitExit();
    ASSERT_TRUE(exit.ended) << door.Describe();
    EXPECT_EQ(door.Raw().find("it appears you have successfully downloaded"), std::string::npos) << door.Describe();
    EXPECT_EQ(ReadFile(node.Path("caller.rec")), "ADA CALLER\r\nRIVERTON, WY\r\nline 3\r\n");
}

// ---------------------------------------------------------------------------------------------------
// Files, locks and callers that would hold the door or cost a record.

// Another process holds the caller list's lock and hangs. The caller hangs up while the door waits
// for it: the door still ends within the few seconds a BBS allows, gives the drop file back, and logs
// what it could not write.
TEST(Robustness, StaleLockHolderCannotKeepAHungUpDoor) {
    Node node;
    node.Write();
    WriteFile(node.Path("trovd.dat"), "");
    pid_t holder = fork();
    if (holder == 0) {
        setsid();
        execl("/usr/bin/flock", "flock", node.Path("trovd.dat").c_str(), "sleep", "600", (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(holder, 0);
    struct Holder {
        pid_t pid;
        ~Holder() {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } ended{holder};
    DoorProcess door;
    Receiver receiver;
    TempDir received;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(ToConfirmation(door)) << door.Describe();
    ASSERT_TRUE(ReceiveFile(door, receiver, received.path));
    // The caller record goes first; then the door waits for the list.
    ASSERT_TRUE(door.WaitUntil([&] { return ReadFile(node.Path("caller.rec")).ends_with(" 1\r\n 39\r\n 0\r\n"); },
                               "the caller record rewritten"));
    auto hungUp = SteadyClock::now();
    door.HangUp();
    EXPECT_TRUE(door.ExitsWith(0, 5)) << door.Describe();
    printf("hang-up while the list was locked: the door ended %.2f s later\n", SecondsSince(hungUp));
    ExpectDoorSysWrittenBack(node);
    EXPECT_TRUE(IsErrorLogLine(ReadFile(node.Path("MARLST.ERR")), 70));
    EXPECT_NE(door.StderrLog().find("trovd.dat is locked by another process: the caller list and trovd.bbs were "
                                    "not written; logged in MARLST.ERR"),
              std::string::npos)
        << door.StderrLog();
    EXPECT_EQ(ReadFile(node.Path("trovd.dat")), "");
    EXPECT_FALSE(PathExists(node.Path("trovd.bbs")));
    EXPECT_NE(ReadFile(node.Path("lastcall.txt")).find("They now have a copy of special.zip"), std::string::npos);
}

// A pipe (made with mkfifo, nobody writing) in place of a file the door opens would hold open() for
// good, a device read whole would never end: each is a bad file, found at once, logged, and named on
// standard error.
TEST(Robustness, PipeOrDeviceInPlaceOfAFileIsABadFile) {
    const auto atOnce = [](DoorProcess&) { return testing::AssertionSuccess(); };
    const struct {
        const char* name;
        const char* file;
        const char* device;  // a link to this device; nullptr: a pipe
        std::function<testing::AssertionResult(DoorProcess&)> walk;
    } cases[] = {
        {"drop file", "DOOR.SYS", nullptr, atOnce},
        {"caller record", "caller.rec", nullptr, atOnce},
        {"help file", "helpfile.txt", nullptr,
         [](DoorProcess& door) {
             if (auto r = ToMenu(door); !r) return r;
             return door.Send("b");
         }},
        // A device that never ends would grow the door without bound.
        {"configuration from /dev/zero", "trovd.cfg", "/dev/zero", atOnce},
        {"caller record from /dev/urandom", "caller.rec", "/dev/urandom", atOnce},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        node.Write();
        std::remove(node.Path(c.file).c_str());
        if (c.device)
            fs::create_symlink(c.device, node.Path(c.file));
        else
            ASSERT_EQ(mkfifo(node.Path(c.file).c_str(), 0644), 0);
        DoorProcess door;
        ASSERT_TRUE(door.Start(node.Options()));
        ASSERT_TRUE(c.walk(door)) << door.Describe();
        EXPECT_TRUE(door.ExitsWith(1)) << door.Describe();
        EXPECT_TRUE(IsErrorLogLine(ReadFile(node.Path("MARLST.ERR")), 75));
        EXPECT_NE(door.StderrLog().find(std::string(c.file) + ": it cannot be used as a file"), std::string::npos)
            << door.StderrLog();
    }
}

// On an unattended node the error line is written before anything is shown or waited for, and the
// door ends without the sysop's pauses: a BBS that sends SIGHUP, SIGTERM and, three seconds later,
// SIGKILL still finds the line. Here the failure is one of the core operations (the help file is a
// pipe), which show the "ERROR!" banner first.
TEST(Robustness, ErrorLineIsWrittenBeforeTheBBSKillsAnUnattendedDoor) {
    Node node;
    node.Write();
    std::remove(node.Path("helpfile.txt").c_str());
    ASSERT_EQ(mkfifo(node.Path("helpfile.txt").c_str(), 0644), 0);
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(ToMenu(door)) << door.Describe();
    ASSERT_TRUE(door.Send("b"));
    EXPECT_TRUE(door.WaitUntil([&] { return PathExists(node.Path("MARLST.ERR")); }, "the error line", 3));
    door.Signal(SIGHUP);
    door.Signal(SIGTERM);
    EXPECT_TRUE(door.ExitsWith(1, 3)) << door.Describe();
    EXPECT_TRUE(IsErrorLogLine(ReadFile(node.Path("MARLST.ERR")), 75));
}

// The caller hangs up as the receiver ends, the moment the engine logs its success. Whatever the
// engine made of it, the door's record is whole: a caller the log says has the file is in the caller
// record, the list, the bulletin and the notice before the door sends another byte; the log is gone.
// The caller's name holds an ESC, which the list, the bulletin and the notice show as "?".
TEST(Robustness, HangUpAsTheTransferEndsLeavesAWholeRecord) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Node node;
        node.doorSys[9] = "ADA\x1b[2JCALLER";
        node.Write();
        WriteFile(node.Path("caller.rec"), "ADA\x1b]0;X\x07 CALLER\r\nRIVERTON, WY\r\nline 3\r\n");
        DoorProcess door;
        TempDir received;
        Receiver receiver;
        ASSERT_TRUE(door.Start(node.Options()));
        ASSERT_TRUE(ToConfirmation(door)) << door.Describe();
        int fd = StartTransfer(door, /*forGood=*/true);
        ASSERT_GE(fd, 0) << door.Describe();
        ASSERT_TRUE(StartReceiver(receiver, {"rx", "special.zip"}, received.path, fd));
        {
            std::unique_lock<std::mutex> lock(receiver.mutex);
            ASSERT_TRUE(receiver.ended.wait_for(lock, std::chrono::seconds(60), [&] { return receiver.exited; }));
        }
        FinishReceiver(receiver, 0);  // the line goes with the receiver
        EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
        EXPECT_FALSE(PathExists(node.Path("dszlog.log")));
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
        ExpectDoorSysWrittenBack(node);
        std::string notice = ReadFile(node.Path("lastcall.txt"));
        ASSERT_FALSE(notice.empty()) << "no notice: the outcome was lost";
        if (NoticeSaysFailed(node)) {
            EXPECT_FALSE(PathExists(node.Path("trovd.dat")));
            continue;
        }
        EXPECT_TRUE(notice.starts_with(" \r\nADA?]0;X? CALLER went through The Trovander Door ")) << Escaped(notice);
        std::string list = ReadFile(node.Path("trovd.dat"));
        EXPECT_TRUE(list.starts_with("ADA?[2JCALLER" + std::string(21, ' '))) << Escaped(list);
        EXPECT_NE(ReadFile(node.Path("trovd.bbs")).find(list), std::string::npos);
        EXPECT_NE(ReadFile(node.Path("caller.rec")).find("\r\n 1\r\n 39\r\n 0\r\n"), std::string::npos);
    }
}

// The door run as an ordinary user through a download, the caller's Enter at the success pause, and
// its end.
void DownloadAsOrdinaryUser(const Node& node) {
    TempDir programs;
    DoorProcess door;
    Receiver receiver;
    TempDir received;
    ASSERT_TRUE(door.Start(AsOrdinaryUser(node.Options(), programs)));
    ASSERT_TRUE(ToSuccessPause(door, receiver, received.path)) << door.Describe();
    ASSERT_TRUE(door.Send("\r"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
}

// A node folder that cannot be listed (mode 0333) with the caller list in it: the line goes into that
// list, which the bulletin is made from, not into a new file beside it.
TEST(Robustness, UnlistableNodeFolderKeepsOneCallerList) {
    Node node;
    node.Write();
    const std::string old = "OLD CALLER" + std::string(24, ' ') + "12-19-2026          09:00:00\r\n";
    WriteFile(node.Path("trovd.dat"), old);
    for (const auto& entry : fs::directory_iterator(node.dir.path)) fs::permissions(entry.path(), fs::perms(0666));
    fs::permissions(node.dir.path, fs::perms(0333));
    ASSERT_NO_FATAL_FAILURE(DownloadAsOrdinaryUser(node));
    fs::permissions(node.dir.path, fs::perms(0755));
    std::string list = ReadFile(node.Path("trovd.dat"));
    EXPECT_TRUE(list.starts_with(old)) << Escaped(list);
    EXPECT_EQ(list.size(), old.size() + 64) << Escaped(list);
    EXPECT_NE(ReadFile(node.Path("trovd.bbs")).find(list), std::string::npos);
    EXPECT_FALSE(PathExists(node.Path("TROVD.Dat")));
}

// A read-only node folder whose files are writable: the download works (the engine's log goes where
// the door can write it) and every record is rewritten in place.
TEST(Robustness, ReadOnlyNodeFolderDownloadWorks) {
    Node node;
    node.Write();
    for (const char* name : {"trovd.dat", "trovd.bbs", "lastcall.txt"}) WriteFile(node.Path(name), "");
    MakeReadOnlyFolderWithWritableFiles(node);
    ASSERT_NO_FATAL_FAILURE(DownloadAsOrdinaryUser(node));
    fs::permissions(node.dir.path, fs::perms(0755));
    ExpectCallerRecorded(node);
    ExpectDoorSysWrittenBack(node);
    EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
    EXPECT_EQ(TemporaryFiles(node.dir.path), std::vector<std::string>{});
}

// With an open-file limit of 12 the engine still starts (it gets its three descriptors and nothing
// else) and the caller gets the file.
TEST(Robustness, LowDescriptorLimitStillStartsTheEngine) {
    Node node;
    node.Write();
    StartOptions options = node.Options();
    options.args.insert(options.args.begin(), {"--nofile=12:12", options.program});
    options.program = "/usr/bin/prlimit";
    DoorProcess door;
    Receiver receiver;
    TempDir received;
    ASSERT_TRUE(door.Start(options));
    ASSERT_TRUE(ToSuccessPause(door, receiver, received.path)) << door.Describe();
    ExpectCallerRecorded(node);
    ASSERT_TRUE(door.Send("\r"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
    EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
}

// With an open-file limit of 4 or 5 the door runs out of descriptors (at the configuration file, or at
// the caller record once the line has taken its own): the failure says so and what to do, and its line
// still reaches MARLST.ERR.
TEST(Robustness, TooManyOpenFilesIsSaidAndLogged) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens descriptors of its own (a pipe for each memory check, its report
    // files), so at such a limit it reports the checks it could not make: this runs in the plain build.
    GTEST_SKIP() << "needs a build without the sanitizers";
#endif
    const struct {
        const char* limit;
        const char* file;
    } cases[] = {{"4", "the configuration file trovd.cfg"}, {"5", "the caller record file caller.rec"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        Node node;
        node.Write();
        StartOptions options = node.Options();
        options.args.insert(options.args.begin(), {std::string("--nofile=") + c.limit + ":" + c.limit, options.program});
        options.program = "/usr/bin/prlimit";
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        ExitResult exit = door.WaitExit(30);
        ASSERT_TRUE(exit.ended) << door.Describe();
        EXPECT_EQ(exit.code, 1);
        const std::string logged = "Marlstone: ERROR #  7  in Line 0  ON ";
        std::string log = ReadFile(node.Path("MARLST.ERR"));
        EXPECT_TRUE(log.starts_with(logged)) << Escaped(log);
        EXPECT_EQ(log.size(), logged.size() + 24u) << Escaped(log);  // date, " AT ", time, CR LF
        EXPECT_TRUE(door.StderrLog().ends_with(std::string("trovander: Out of Memory (error 7) with ") + c.file +
                                               ": too many open files: the door may have no more than " + c.limit +
                                               " files open at once; raise that limit (ulimit -n) where the BBS "
                                               "starts the door; logged in MARLST.ERR\n"))
            << door.StderrLog();
    }
}

// The caller stops the door's output with XOFF and then says nothing. The door's clock runs 60 times
// as fast: with three minutes left the time limit runs out while the help screen waits to go out, with
// an hour left the five minutes of inactivity do; either way the session ends as it would at a prompt,
// what cannot be sent is dropped and the drop file goes back.
TEST(Robustness, OutputHeldByXoffStillEndsAtTheTimeLimits) {
    const struct {
        const char* name;
        const char* minutesLeft;
    } cases[] = {{"time limit", "3"}, {"inactivity", "60"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        node.doorSys[17] = std::to_string(std::stoi(c.minutesLeft) * 60);
        node.doorSys[18] = c.minutesLeft;
        node.Write();
        // An ANSI screen goes out whole, far more than the line holds.
        WriteFile(node.Path("helpfile.txt"), "\x1b[s\r\n" + Repeat(std::string(78, 'h') + "\r\n", 4000));
        StartOptions options = node.Options();
        options.args.insert(options.args.begin(), {"-f", "+0 x60", options.program});
        options.program = "/usr/bin/faketime";
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        ASSERT_TRUE(ToMenu(door)) << door.Describe();
        ASSERT_TRUE(door.Send("\x13"));
        ASSERT_TRUE(door.Send("b"));
        EXPECT_TRUE(door.WaitSessionEnd(60)) << door.Describe();
        std::vector<std::string> lines = CrLfLines(ReadFile(node.Path("DOOR.SYS")));
        ASSERT_EQ(lines.size(), 52u);
        EXPECT_EQ(lines[0], "COM1:");
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
        EXPECT_LT(door.Raw().size(), size_t(4000 * 80)) << "the held screen went out after all";
    }
}

}  // namespace
}  // namespace e2e
