// The system log as the real door sends it: received on a datagram socket of the test's own that stands
// at /dev/log in the door's own mount namespace. Every failure and start-up stop is explained there as on
// standard error, also when standard error is the caller's line (and so says nothing); every session
// that began adds exactly one history line, for each way a call ends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "Harness.h"
#include "Node.h"
#include "Receiver.h"

namespace e2e {
namespace {

// One message as syslog(3) sends it: "<PRI>Mmm dd hh:mm:ss trovander[PID]: text".
struct Message {
    int priority = -1;  // facility * 8 + severity
    std::string ident;  // "trovander" when the door sent it
    std::string text;
};

constexpr int kUserErr = 1 * 8 + 3;
constexpr int kUserInfo = 1 * 8 + 6;

Message Parse(const std::string& datagram) {
    static const std::regex form(R"(<(\d+)>[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d ([^\[:]+)\[\d+\]: ([\s\S]*))");
    std::smatch parts;
    if (!std::regex_match(datagram, parts, form)) return {-1, "", datagram};
    return {std::stoi(parts[1]), parts[2], parts[3]};
}

// The test's datagram socket and what came on it.
struct LogSocket {
    TempDir dir;
    std::string path = dir.Path("log.sock");
    int fd = -1;
    LogSocket() {
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    }
    ~LogSocket() { close(fd); }
    // Every message received so far (the door has ended, so all it sent is here).
    std::vector<Message> Received() const {
        std::vector<Message> messages;
        char buffer[65536];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            messages.push_back(Parse(std::string(buffer, size_t(n))));
        return messages;
    }
};

// The options changed to run the door (or its wrapper) with the socket as its /dev/log.
StartOptions WithDevLog(StartOptions options, const LogSocket& log) {
    options.args.insert(options.args.begin(), {log.path, options.program});
    options.program = WITH_DEV_LOG_BIN;
    return options;
}

// Whether a mount namespace with a /dev/log of our own can be made here; else why not.
bool PrivateDevLog(std::string& why) {
    LogSocket probe;
    std::string command = std::string("'") + WITH_DEV_LOG_BIN + "' '" + probe.path + "' true 2>&1";
    const ShellRun run = RunShell(command);
    why = run.out;
    return run.code == 0;
}

#define SKIP_WITHOUT_PRIVATE_DEV_LOG()                                                                   \
    do {                                                                                               \
        std::string why;                                                                               \
        if (!PrivateDevLog(why)) GTEST_SKIP() << "no mount namespace with a /dev/log of our own: " << why; \
    } while (false)

// The door's messages of this priority (-1: of any).
std::vector<Message> Sent(const std::vector<Message>& messages, int priority = -1) {
    std::vector<Message> these;
    for (const Message& m : messages)
        if ((priority < 0 || m.priority == priority) && m.ident == "trovander") these.push_back(m);
    return these;
}

std::string Texts(const std::vector<Message>& messages) {
    std::string all;
    for (const Message& m : messages) all += "<" + std::to_string(m.priority) + "> " + m.ident + ": " + m.text + "\n";
    return all;
}

const std::string kNoTransfer = ", protocol none, bytes 0, seconds 0, cps 0";

struct Explained {
    const char* what;
    const char* remove;     // the node's file taken away, or nullptr
    const char* doorSys;    // the DOOR.SYS written in its place, or nullptr
    int exitCode;
    const char* text;       // the one explanation
    const char* history;    // the history line, or nullptr when the door stopped before the session
};

// Standard error is the caller's line (as some BBS packages start a door): it says nothing there, and
// the system log has the explanation the notice makes, and the call's line once a session had begun.
TEST(SystemLog, ExplainsWhenStandardErrorIsTheCallersLine) {
    SKIP_WITHOUT_PRIVATE_DEV_LOG();
    const Explained cases[] = {
        {"missing configuration file", "trovd.cfg", nullptr, 1,
         "File not found (error 53) with the configuration file trovd.cfg: check that it is there and that its "
         "name is right; logged in MARLST.ERR",
         nullptr},
        {"missing drop file", "DOOR.SYS", nullptr, 1,
         "File not found (error 53) with the drop file DOOR.SYS: check that it is there and that its name is "
         "right; logged in MARLST.ERR",
         nullptr},
        {"short drop file", nullptr, "COM1:", 0,
         "the drop file DOOR.SYS holds 5 bytes, too few to be one: check what the BBS writes there; nothing was "
         "done",
         nullptr},
        {"missing caller record", "caller.rec", nullptr, 1,
         "File not found (error 53) with the caller record file caller.rec: check that it is there and that its "
         "name is right; logged in MARLST.ERR",
         "call: node 1, caller \"ADA CALLER\", outcome error, protocol none, bytes 0, seconds 0, cps 0"},
    };
    for (const Explained& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        node.Write();
        if (c.remove) {
            ASSERT_EQ(unlink(node.Path(c.remove).c_str()), 0);
        }
        if (c.doorSys) WriteFile(node.Path("DOOR.SYS"), c.doorSys);
        LogSocket log;
        StartOptions options = node.Options();
        options.program = "/bin/sh";
        options.args = {"-c", "exec \"$0\" trovd.cfg 2>&1", TROVANDER_BIN};
        DoorProcess door;
        ASSERT_TRUE(door.Start(WithDevLog(options, log)));
        ExitResult exit = door.WaitExit(30);
        ASSERT_TRUE(exit.ended) << door.Describe();
        EXPECT_EQ(exit.code, c.exitCode) << door.Describe();
        EXPECT_EQ(door.Raw().find("trovander"), std::string::npos) << Escaped(door.Raw());
        std::vector<Message> messages = log.Received();
        std::vector<Message> errors = Sent(messages, kUserErr), history = Sent(messages, kUserInfo);
        ASSERT_EQ(errors.size(), 1u) << Texts(messages);
        EXPECT_EQ(errors[0].text, c.text);
        ASSERT_EQ(history.size(), c.history ? 1u : 0u) << Texts(messages);
        if (c.history) {
            EXPECT_EQ(history[0].text, c.history);
        }
        EXPECT_EQ(Sent(messages).size(), errors.size() + history.size()) << Texts(messages);
    }
}

// A logger that has stopped reading (its queue full) costs the door its messages, never its end: the
// door stops on a missing drop file, as it would with no logger, and the queue holds only the test's.
TEST(SystemLog, ALoggerThatReadsNothingCannotHoldTheDoor) {
    SKIP_WITHOUT_PRIVATE_DEV_LOG();
    Node node;
    node.Write();
    ASSERT_EQ(unlink(node.Path("DOOR.SYS").c_str()), 0);
    LogSocket log;
    {
        int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", log.path.c_str());
        const std::string filler = "<14>Dec 25 00:00:00 filler[1]: the queue fills";
        int queued = 0;
        while (sendto(sender, filler.data(), filler.size(), 0, reinterpret_cast<sockaddr*>(&address),
                      sizeof address) > 0 && queued < 100000)
            ++queued;
        close(sender);
        ASSERT_GT(queued, 0);
    }
    DoorProcess door;
    ASSERT_TRUE(door.Start(WithDevLog(node.Options(), log)));
    ExitResult exit = door.WaitExit(30);
    ASSERT_TRUE(exit.ended) << door.Describe();
    EXPECT_EQ(exit.code, 1) << door.Describe();
    EXPECT_TRUE(Sent(log.Received()).empty());
}

// Keys typed and the text the door answers with.
testing::AssertionResult Walk(DoorProcess& door, const std::vector<std::pair<std::string, std::string>>& steps) {
    for (const auto& [keys, shown] : steps)
        if (auto r = Answer(door, keys, shown); !r) return r;
    return testing::AssertionSuccess();
}

const std::pair<std::string, std::string> kToConfirmation[] = {
    {"\r", "Please enter your selection now: "},
    {"A", "> to Continue "},
    {"\r", "Please enter the letter of your choice now: >> "},
    {"Z", "to BEGIN the transfer, or any other key to abort. >> "},
};

// The caller takes the file with the real rz, then Enter at the success screen's pause.
testing::AssertionResult Downloads(DoorProcess& door) {
    if (auto r = door.WaitForRaw("> to Continue "); !r) return r << door.Describe();
    if (auto r = Walk(door, {std::begin(kToConfirmation), std::end(kToConfirmation)}); !r) return r;
    size_t from = door.Raw().size();
    if (auto r = Answer(door, "B", "Here it comes. Catch it!"); !r) return r;
    if (auto r = door.WaitForRaw("\x1b[2J\x1b[H", door.Raw().find("Here it comes. Catch it!", from)); !r) return r;
    int line = door.LendLine();
    if (line < 0) return testing::AssertionFailure() << "no line to lend";
    TempDir received;
    Receiver receiver;
    if (!StartReceiver(receiver, {"rz"}, received.path, line)) return testing::AssertionFailure() << "no rz";
    int status = AwaitReceiver(receiver, [&] { return door.WaitExit(0).ended; });
    door.ReturnLine();
    if (status != 0) return testing::AssertionFailure() << "rz ended with " << status;
    if (ReadFile(received.Path("special.zip")).size() != 40000u) return testing::AssertionFailure() << "file not whole";
    if (auto r = door.WaitForText("successfully downloaded"); !r) return r << door.Describe();
    return Answer(door, "\r", "The Fenwold BBS is the world's exclusive home of Trovander");
}

// The required file gone: the transfer fails without an engine, and the caller answers N.
testing::AssertionResult FailsWithoutTheFile(DoorProcess& door) {
    if (auto r = door.WaitForRaw("> to Continue "); !r) return r << door.Describe();
    if (auto r = Walk(door, {std::begin(kToConfirmation), std::end(kToConfirmation)}); !r) return r;
    return Walk(door, {{"B", "Would you like to try this process again?"},
                       {"N", "The Fenwold BBS is the world's exclusive home of Trovander"}});
}

struct Ending {
    const char* what;
    const char* minutesLeft;                         // DOOR.SYS line 19
    bool removeRequiredFile;
    testing::AssertionResult (*caller)(DoorProcess&);  // what the caller does until the door ends
    const char* history;                             // the line as a pattern
    const char* explanation;                         // the one failure explained, or nullptr
};

// Every session that began ends in exactly one history line saying how; a failure the session survives
// is explained beside it.
TEST(SystemLog, OneHistoryLinePerSession) {
    SKIP_WITHOUT_PRIVATE_DEV_LOG();
    const Ending endings[] = {
        {"downloaded", "60", false, Downloads,
         R"(call: node 1, caller "ADA CALLER", outcome downloaded, protocol ZModem, bytes 40000, seconds \d+, cps [1-9]\d*)",
         nullptr},
        {"left at the menu", "60", false, [](DoorProcess& door) { return CallerLeavesFromTheMenu(door); },
         R"(call: node 1, caller "ADA CALLER", outcome left, protocol none, bytes 0, seconds 0, cps 0)", nullptr},
        {"carrier lost", "60", false,
         [](DoorProcess& door) {
             if (auto r = ReachMenu(door); !r) return r;
             door.HangUp();
             return door.WaitSessionEnd();
         },
         R"(call: node 1, caller "ADA CALLER", outcome carrier lost, protocol none, bytes 0, seconds 0, cps 0)",
         nullptr},
        {"time up", "1", false,
         [](DoorProcess& door) {
             if (auto r = door.WaitForText("Sorry, but your time has expired!"); !r) return r << door.Describe();
             return door.ExitsWith(0);
         },
         R"(call: node 1, caller "ADA CALLER", outcome time up, protocol none, bytes 0, seconds 0, cps 0)", nullptr},
        {"failed", "60", true, FailsWithoutTheFile,
         R"(call: node 1, caller "ADA CALLER", outcome failed, protocol ZModem, bytes 0, seconds 0, cps 0)",
         "the required file cannot be sent, so the caller's download failed: File not found (error 53) with the "
         "required file special.zip: check that it is there and that its name is right; logged in MARLST.ERR"},
    };
    for (const Ending& c : endings) {
        SCOPED_TRACE(c.what);
        Node node;
        node.doorSys[17] = std::to_string(std::stoi(c.minutesLeft) * 60);
        node.doorSys[18] = c.minutesLeft;
        node.Write();
        if (c.removeRequiredFile) {
            ASSERT_EQ(unlink(node.Path("special.zip").c_str()), 0);
        }
        LogSocket log;
        DoorProcess door;
        ASSERT_TRUE(door.Start(WithDevLog(node.Options(), log)));
        ASSERT_TRUE(c.caller(door)) << door.Describe();
        ASSERT_TRUE(door.WaitSessionEnd());
        std::vector<Message> messages = log.Received();
        std::vector<Message> history = Sent(messages, kUserInfo), errors = Sent(messages, kUserErr);
        ASSERT_EQ(history.size(), 1u) << Texts(messages);
        EXPECT_TRUE(std::regex_match(history[0].text, std::regex(c.history))) << history[0].text;
        ASSERT_EQ(errors.size(), c.explanation ? 1u : 0u) << Texts(messages);
        if (c.explanation) {
            EXPECT_EQ(errors[0].text, c.explanation);
        }
        // The engine's own messages (lrzsz logs to the system log too) are not the door's.
        EXPECT_EQ(Sent(messages).size(), history.size() + errors.size()) << Texts(messages);
    }
}

}  // namespace
}  // namespace e2e
