// The door on a caller's telnet connection named in DOOR32.SYS: the connection is a real TCP one over
// 127.0.0.1, the door inherits its end, and the caller is libvterm behind the harness's telnet client.
// The negotiation on the wire, the screens as over a pty, every protocol through the connection, the
// caller leaving or vanishing, and a handle that cannot be used.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Harness.h"
#include "Node.h"
#include "Receiver.h"

namespace e2e {
namespace {

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251;
const std::string kGreeting = B({IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 0, IAC, WILL, 0});

// DOOR32.SYS lines: a telnet caller on descriptor `handle`, ANSI, node 3.
std::vector<std::string> Door32(int commType, int handle) {
    return {std::to_string(commType), std::to_string(handle), "38400", "Sample BBS 2.0", "42", "ADA CALLER", "ADA",
            "20", "60", "1", "3"};
}

// The node with its configuration pointing at a door32.sys of these lines.
void UseDoor32(Node& node, const std::vector<std::string>& lines) {
    node.Write();
    WriteFile(node.Path("trovd.cfg"),
              "door32.sys\r\nSample BBS\r\nSam\r\nSysop\r\ncaller.rec\r\nspecial.zip\r\n30\r\ntrovd.bbs\r\n");
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\n";
    WriteFile(node.Path("door32.sys"), bytes);
}

StartOptions TelnetOptions(const Node& node, bool refuseBinary = false) {
    StartOptions options = node.Options();
    options.line = LineSetup::Telnet;
    options.refuseBinary = refuseBinary;
    return options;
}

// sha256sum's digest of a file.
std::string Sha256(const std::string& path) {
    std::string command = "sha256sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "no sha256sum";
    char digest[65] = {};
    size_t got = fread(digest, 1, 64, pipe);
    pclose(pipe);
    return std::string(digest, got);
}

// Keys typed, then a wait until the door has shown what follows them.
testing::AssertionResult Step(DoorProcess& door, std::string_view keys, std::string_view shown) {
    size_t from = door.Raw().size();
    if (auto sent = door.Send(keys); !sent) return sent;
    return door.WaitForRaw(shown, from) << door.Describe();
}

TEST(Telnet, NegotiatesAndShowsTheScreensAsOverAPty) {
    // The screens up to the menu over a pty, for comparison.
    std::string overPty;
    {
        Node node;
        node.Write();
        DoorProcess door;
        ASSERT_TRUE(door.Start(node.Options()));
        ASSERT_TRUE(ReachMenu(door));
        overPty = door.Raw();
    }
    for (bool refuseBinary : {false, true}) {
        SCOPED_TRACE(refuseBinary ? "client refuses binary" : "binary both ways");
        Node node;
        UseDoor32(node, Door32(2, 40));
        std::string door32 = ReadFile(node.Path("door32.sys"));
        DoorProcess door;
        ASSERT_TRUE(door.Start(TelnetOptions(node, refuseBinary)));
        ASSERT_TRUE(ReachMenu(door));
        EXPECT_EQ(door.TelnetCommands(), kGreeting);
        EXPECT_EQ(door.TelnetAnswers(), refuseBinary ? B({IAC, DO, 1, IAC, DO, 3, IAC, WONT, 0, IAC, DONT, 0})
                                                     : B({IAC, DO, 1, IAC, DO, 3, IAC, WILL, 0, IAC, DO, 0}));
        // Byte for byte from the ANSI probe on; before it the first clear is "\f" for the DOOR.SYS caller,
        // whose ANSI is left to the probe, and ANSI's for this one.
        std::string raw = door.Raw();
        ASSERT_NE(raw.find("\x1b[6n"), std::string::npos);
        EXPECT_EQ(Escaped(raw.substr(raw.find("\x1b[6n"))), Escaped(overPty.substr(overPty.find("\x1b[6n"))));
        EXPECT_TRUE(raw.starts_with("\x1b[1;37;40m\x1b[2J")) << Escaped(raw.substr(0, 40));
        ASSERT_TRUE(Step(door, "C", "The Fenwold BBS is the world's exclusive home of Trovander"));
        EXPECT_TRUE(door.ExitsWith(0));
        EXPECT_EQ(ReadFile(node.Path("door32.sys")), door32);
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
        EXPECT_EQ(door.StderrLog(), "");
    }
}

// A required file mostly of 255 bytes, with the bytes telnet and the engines treat specially among them
// (CR NUL, CR LF, XON, XOFF, CAN): 32 KiB, whole 1K blocks, so that XModem adds no fill.
std::string FullOf255s() {
    const char special[] = {'\r', '\0', '\r', '\n', 17, 19, 24, '\xFF'};
    std::string bytes(32768, '\xFF');
    for (size_t i = 5; i < bytes.size(); i += 11) bytes[i] = special[(i / 11) % sizeof special];
    return bytes;
}

// From the menu to the engine's start: A, the sendform.txt pause, the protocol, B. Returns the line
// lent to a receiver (given away for good: its closing is the caller's hang-up), or -1.
int StartDownload(DoorProcess& door, std::string_view letter, bool forGood = false) {
    if (!ReachMenu(door) || !Step(door, "A", "> to Continue ") ||
        !Step(door, "\r", "Please enter the letter of your choice now: >> ") ||
        !Step(door, letter, "to BEGIN the transfer, or any other key to abort. >> "))
        return -1;
    size_t from = door.Raw().size();
    if (!door.Send("B") || !door.WaitForRaw("Here it comes. Catch it!", from)) return -1;
    if (!door.WaitForRaw("\x1b[2J", door.Raw().find("Here it comes. Catch it!", from))) return -1;
    return forGood ? door.GiveAwayLine() : door.LendLine();
}

TEST(Telnet, EveryProtocolDeliversAFileOf255sThroughTheConnection) {
    const struct {
        const char* letter;
        std::vector<std::string> receiver;
    } protocols[] = {
        {"Z", {"rz"}}, {"Y", {"rb"}}, {"X", {"rx", "special.zip"}}, {"C", {"rx", "-c", "special.zip"}}, {"M", {"rz"}},
    };
    for (const auto& p : protocols) {
        SCOPED_TRACE(p.letter);
        Node node;
        UseDoor32(node, Door32(2, 40));
        WriteFile(node.Path("special.zip"), FullOf255s());
        TempDir received;
        DoorProcess door;
        ASSERT_TRUE(door.Start(TelnetOptions(node)));
        int line = StartDownload(door, p.letter);
        ASSERT_GE(line, 0) << door.Describe();
        Receiver receiver;
        ASSERT_TRUE(StartReceiver(receiver, p.receiver, received.path, line));
        {
            std::unique_lock<std::mutex> lock(receiver.mutex);
            receiver.ended.wait_for(lock, std::chrono::seconds(60), [&] { return receiver.exited; });
        }
        EXPECT_EQ(FinishReceiver(receiver), 0);
        door.ReturnLine();
        EXPECT_EQ(Sha256(received.Path("special.zip")), Sha256(node.Path("special.zip")));
        EXPECT_EQ(ReadFile(received.Path("special.zip")).size(), 32768u);

        ASSERT_TRUE(door.WaitForText("From this end, it appears you have successfully downloaded")) << door.Describe();
        ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue")) << door.Describe();
        ASSERT_TRUE(Step(door, "\r", "The Fenwold BBS is the world's exclusive home of Trovander"));
        EXPECT_TRUE(door.ExitsWith(0));
        EXPECT_EQ(ReadFile(node.Path("trovd.dat")).substr(0, 12), "ADA CALLER  ");
        EXPECT_NE(ReadFile(node.Path("lastcall.txt")).find("They now have a copy of special.zip"), std::string::npos);
        EXPECT_NE(ReadFile(node.Path("caller.rec")).find("\r\n30\r\n"), std::string::npos);
        EXPECT_FALSE(PathExists(node.Path("dszlog.log")));
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
    }
}

TEST(Telnet, TheConnectionClosedEndsTheDoorThroughCarrierLoss) {
    for (bool midTransfer : {false, true}) {
        SCOPED_TRACE(midTransfer ? "mid-transfer" : "at the menu");
        Node node;
        UseDoor32(node, Door32(2, 40));
        WriteFile(node.Path("trovd.def"), "");
        std::string record = ReadFile(node.Path("caller.rec"));
        TempDir received;
        DoorProcess door;
        ASSERT_TRUE(door.Start(TelnetOptions(node)));
        Receiver receiver;
        if (midTransfer) {
            int line = StartDownload(door, "Z", true);
            ASSERT_GE(line, 0) << door.Describe();
            receiver.cutAfterBytes = 16000;
            ASSERT_TRUE(StartReceiver(receiver, {"rz"}, received.path, line));
        } else {
            ASSERT_TRUE(ReachMenu(door));
            door.HangUp();
        }
        EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
        if (midTransfer) FinishReceiver(receiver);
        EXPECT_TRUE(door.NoStrayProcess());
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
        EXPECT_EQ(ReadFile(node.Path("caller.rec")), record);
        EXPECT_FALSE(PathExists(node.Path("trovd.dat")));
        EXPECT_FALSE(PathExists(node.Path("dszlog.log")));
        if (midTransfer) {
            EXPECT_LT(ReadFile(received.Path("special.zip")).size(), 40000u);
            EXPECT_NE(ReadFile(node.Path("lastcall.txt")).find("They did not download special.zip"), std::string::npos);
        } else {
            EXPECT_FALSE(PathExists(node.Path("lastcall.txt")));
        }
    }
}

// A client that stops reading and asks for an option over and over (IAC DO 99, which the door refuses):
// its requests must not hold the door. The BBS's hang-up signal, SIGTERM, and the caller's time running
// out (under a clock sixty times as fast, with three minutes left) still end the session as at a prompt,
// through the carrier-loss path or the time limit's, with nothing logged and the drop file as it was.
TEST(Telnet, AClientThatFloodsRequestsAndReadsNothingCannotHoldTheDoor) {
    const struct {
        const char* what;
        int signal;  // 0: the time limit ends it
        const char* minutes;
    } cases[] = {{"hang-up", SIGHUP, "60"}, {"SIGTERM", SIGTERM, "60"}, {"time limit", 0, "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Node node;
        std::vector<std::string> lines = Door32(2, 40);
        lines[8] = c.minutes;
        UseDoor32(node, lines);
        std::string door32 = ReadFile(node.Path("door32.sys"));
        StartOptions options = TelnetOptions(node);
        if (c.signal == 0) options = UnderFaketime(options, "+0 x60");
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        ASSERT_TRUE(ReachMenu(door));
        StartFlood(*door.telnet, B({IAC, DO, 99}));
        // Long enough for the door's answers to fill the connection, were each request answered.
        auto start = std::chrono::steady_clock::now();
        while (Flooded(*door.telnet) < (size_t(32) << 20) && std::chrono::steady_clock::now() - start < std::chrono::seconds(4))
            usleep(10000);
        if (c.signal != 0) door.Signal(c.signal);
        ExitResult exit = door.WaitExit(c.signal != 0 ? 10 : 30);
        EXPECT_TRUE(exit.ended && exit.code == 0) << exit.Describe() << " after " << Flooded(*door.telnet)
                                                  << " bytes of requests\n" << door.Describe();
        EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
        EXPECT_EQ(ReadFile(node.Path("door32.sys")), door32);
    }
}

// A package may write a handle that means nothing to the door: the line is then the stdio line, as for
// any other drop file, and the sysop reads why on standard error.
TEST(Telnet, AHandleThatCannotBeUsedLeavesTheLineRules) {
    const struct {
        int commType, handle;
        const char* why;
    } cases[] = {
        {2, 40, "handle 40: the handle is not open"},
        {2, 0, "handle 0: the handle is not a connected TCP socket"},
        {1, 41, "handle 41: the handle is not open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Node node;
        UseDoor32(node, Door32(c.commType, c.handle));
        DoorProcess door;
        ASSERT_TRUE(door.Start(node.Options()));
        ASSERT_TRUE(ReachMenu(door));
        ASSERT_TRUE(Step(door, "C", "The Fenwold BBS is the world's exclusive home of Trovander"));
        EXPECT_TRUE(door.ExitsWith(0));
        EXPECT_EQ(door.StderrLog(), "trovander: DOOR32.SYS comm type " + std::to_string(c.commType) + ", " + c.why +
                                        "; the caller's line is MARLSTONE_COM1's, else standard input and output\n");
    }
}

// The door started by hand on an accepted connection, as a BBS that listens itself starts it: the
// connection as descriptor 40, nothing on its standard input, its output and errors in a file.
pid_t StartDoorOn(int connection, const Node& node) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int quiet = open("/dev/null", O_RDWR);
    int log = open(node.Path("door-output.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (setsid() < 0 || chdir(node.dir.path.c_str()) != 0 || dup2(quiet, 0) < 0 || dup2(log, 1) < 0 ||
        dup2(log, 2) < 0 || dup2(connection, 40) < 0)
        _exit(126);
    close_range(3, 39, 0);
    close_range(41, ~0U, 0);
    unsetenv("MARLSTONE_COM1");
    execl(TROVANDER_BIN, TROVANDER_BIN, "trovd.cfg", nullptr);
    _exit(127);
}

TEST(Telnet, DebiansTelnetClientReachesTheMenuAndLeavesThroughC) {
    Node node;
    UseDoor32(node, Door32(2, 40));
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    // The caller runs telnet on a terminal: the harness's pty, read through libvterm.
    TempDir callerHome;
    DoorProcess caller;
    StartOptions options;
    options.program = "/usr/bin/telnet";
    options.args = {"127.0.0.1", std::to_string(ntohs(address.sin_port))};
    options.folder = callerHome.path;
    ASSERT_TRUE(caller.Start(options));
    pollfd incoming{listener, POLLIN, 0};
    ASSERT_EQ(poll(&incoming, 1, int(kDeadlineSeconds * 1000)), 1) << caller.Describe();
    int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    ASSERT_GE(connection, 0);
    pid_t door = StartDoorOn(connection, node);
    close(connection);
    ASSERT_GT(door, 0);

    EXPECT_TRUE(ReachMenu(caller));
    EXPECT_TRUE(caller.WaitForText("C: Exit this Door.")) << caller.Describe();
    EXPECT_TRUE(caller.Send("C"));
    EXPECT_TRUE(caller.WaitForText("The Fenwold BBS is the world's exclusive home of Trovander")) << caller.Describe();
    // The door's end closes the connection, and telnet says so and ends.
    EXPECT_TRUE(caller.ExitsWith(0)) << caller.Describe();
    EXPECT_NE(caller.StderrLog().find("Connection closed by foreign host."), std::string::npos);

    int status = -1;
    for (int i = 0; i < 500 && waitpid(door, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (!WIFEXITED(status)) {
        kill(door, SIGKILL);
        waitpid(door, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(node.Path("door-output.log")), "");
    EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
}

}  // namespace
}  // namespace e2e
