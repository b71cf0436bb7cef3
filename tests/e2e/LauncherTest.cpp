// The sample launchers, run as a BBS runs them for a call: the test is the BBS, Debian's telnet is the
// caller (its terminal the harness's pty, read through libvterm), and the launcher starts the real door.
// launch-stdio.sh runs on a pty of the BBS's, which the BBS relays to the telnet connection as a BBS's
// telnet server does; launch-door32.sh gets the connection itself, on the descriptor its DOOR32.SYS names.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;  // the options
constexpr int kDoor32Handle = 7;

// The BBS's telnet server for a door on a pty: character mode (the server echoes), binary both ways;
// the caller's bytes go to the pty without the telnet commands (a doubled 255 one byte, CR NUL and CR LF
// a CR), the door's go out with 255 doubled. It ends when either side closes, and closes the other:
// the connection gone is a hang-up on the pty, the door's end ends the call.
void TelnetServer(int master, int connection) {
    const std::set<std::pair<unsigned char, unsigned char>> asked = {
        {DO, kEcho}, {DO, kSuppressGoAhead}, {DO, kBinary}, {WILL, kBinary}, {WILL, kSuppressGoAhead}};
    const unsigned char greeting[] = {IAC, WILL, kEcho, IAC, WILL, kSuppressGoAhead, IAC, WILL, kBinary, IAC, DO, kBinary};
    std::string out(reinterpret_cast<const char*>(greeting), sizeof greeting);
    enum { kData, kCommand, kOption, kSub, kSubIac, kAfterCr } state = kData;
    unsigned char verb = 0;
    for (;;) {
        if (!out.empty()) {
            ssize_t n = write(connection, out.data(), out.size());
            if (n <= 0) break;
            out.erase(0, size_t(n));
            continue;
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {connection, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        char buffer[4096];
        if (fds[0].revents != 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // the door's side is gone
            for (ssize_t i = 0; i < n; ++i) {
                out += buffer[i];
                if (static_cast<unsigned char>(buffer[i]) == IAC) out += char(IAC);
            }
        }
        if (fds[1].revents == 0) continue;
        ssize_t n = read(connection, buffer, sizeof buffer);
        if (n <= 0) break;  // the caller hung up
        std::string in;
        for (ssize_t i = 0; i < n; ++i) {
            unsigned char b = static_cast<unsigned char>(buffer[i]);
            switch (state) {
                case kAfterCr:
                    state = kData;
                    if (b == 0 || b == '\n') break;
                    [[fallthrough]];
                case kData:
                    if (b == IAC) {
                        state = kCommand;
                    } else {
                        in += char(b);
                        if (b == '\r') state = kAfterCr;
                    }
                    break;
                case kCommand:
                    state = kData;
                    if (b == IAC) in += char(IAC);
                    if (b >= WILL && b <= DONT) verb = b, state = kOption;
                    if (b == SB) state = kSub;
                    break;
                case kOption: {
                    state = kData;
                    // A request the server did not make is refused; answers to its own are taken as given.
                    unsigned char own = verb == WILL ? DO : verb == DO ? WILL : 0;
                    if (own != 0 && !asked.count({own, b}))
                        out += std::string{char(IAC), char(verb == WILL ? DONT : WONT), char(b)};
                    break;
                }
                case kSub:
                    if (b == IAC) state = kSubIac;
                    break;
                case kSubIac:
                    state = b == SE ? kData : kSub;
                    break;
            }
        }
        if (!in.empty() && write(master, in.data(), in.size()) != ssize_t(in.size())) break;
    }
    close(master);
    shutdown(connection, SHUT_RDWR);
    close(connection);
}

// The caller: Debian's telnet on the harness's pty, connected to the BBS's port. Returns the BBS's end
// of the connection, or -1.
int CallerDialsIn(DoorProcess& caller, const TempDir& home) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    StartOptions options;
    options.program = "/usr/bin/telnet";
    options.args = {"127.0.0.1", std::to_string(ntohs(address.sin_port))};
    options.folder = home.path;
    if (!caller.Start(options)) return -1;
    pollfd incoming{listener, POLLIN, 0};
    int connection = -1;
    if (poll(&incoming, 1, int(kDeadlineSeconds * 1000)) == 1) connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    return connection;
}

// The BBS's nodes folder: node<N> in it is the test's node folder.
struct Nodes {
    TempDir dir;
    Nodes(const Node& node, int number) {
        EXPECT_EQ(symlink(node.dir.path.c_str(), dir.Path("node" + std::to_string(number)).c_str()), 0);
    }
};

// The launcher as the BBS runs it for node `number`: in a session of its own, with `in` as its standard
// input and output (and standard error: a stdio door's BBS gives it the pty for all three), `handle`
// passed on as descriptor kDoor32Handle, the nodes folder named and the build's trovander on PATH.
pid_t RunLauncher(const std::string& launcher, int number, const Nodes& nodes, int in, int handle) {
    std::string program = std::string(SOURCE_DIR) + "/sample/" + launcher;
    std::string number_text = std::to_string(number);
    std::string bin = TROVANDER_BIN;
    std::vector<std::string> env = {"TROVANDER_NODES=" + nodes.dir.path,
                                    "PATH=" + bin.substr(0, bin.rfind('/')) + ":/usr/bin:/bin", "MARLSTONE_COM1=/dev/null"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {program.data(), number_text.data(), nullptr};
    pid_t pid = fork();
    if (pid != 0) return pid;
    int quiet = open("/dev/null", O_RDWR);
    if (setsid() < 0 || chdir("/") != 0) _exit(126);
    if (in < 0) in = quiet;
    if (isatty(in) && ioctl(in, TIOCSCTTY, 0) != 0) _exit(126);
    if (dup2(in, 0) < 0 || dup2(in, 1) < 0 || dup2(in, 2) < 0) _exit(126);
    if (handle >= 0 && (handle == kDoor32Handle ? fcntl(handle, F_SETFD, 0) : dup2(handle, kDoor32Handle)) < 0) _exit(126);
    close_range(3, kDoor32Handle - 1, 0);
    close_range(handle >= 0 ? kDoor32Handle + 1 : 3, ~0U, 0);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
}

// The launcher's exit code once it has ended (-1 when it did not end in time and was killed).
int LauncherExit(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 750 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(pid, &status, WNOHANG) == 0 || !WIFEXITED(status)) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WEXITSTATUS(status);
}

enum class Kind { Stdio, Door32 };

// The call through the launcher: the caller reaches the menu and leaves with C, or hangs up there.
struct Call {
    Kind kind;
    bool hangsUp;
};

void Dial(const Call& call) {
    SCOPED_TRACE(std::string(call.kind == Kind::Stdio ? "stdio" : "door32") + (call.hangsUp ? ", hangs up" : ", leaves"));
    Node node;
    node.Write();
    const std::string door32 = "2\n" + std::to_string(kDoor32Handle) + "\n38400\nSample BBS 2.0\n42\nADA CALLER\nADA\n20\n60\n1\n3\n";
    if (call.kind == Kind::Door32) {
        WriteFile(node.Path("trovd.cfg"),
                  "door32.sys\r\nSample BBS\r\nSam\r\nSysop\r\ncaller.rec\r\nspecial.zip\r\n30\r\ntrovd.bbs\r\n");
        WriteFile(node.Path("door32.sys"), door32);
    }
    Nodes nodes(node, 3);
    TempDir home;
    DoorProcess caller;
    int connection = CallerDialsIn(caller, home);
    ASSERT_GE(connection, 0) << caller.Describe();

    pid_t launcher = -1;
    std::thread server;
    if (call.kind == Kind::Stdio) {
        int master = -1, slave = -1;
        winsize size{.ws_row = kRows, .ws_col = kColumns, .ws_xpixel = 0, .ws_ypixel = 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        launcher = RunLauncher("launch-stdio.sh", 3, nodes, slave, -1);
        close(slave);
        server = std::thread(TelnetServer, master, connection);
    } else {
        launcher = RunLauncher("launch-door32.sh", 3, nodes, -1, connection);
        close(connection);
    }
    ASSERT_GT(launcher, 0);

    EXPECT_TRUE(ReachMenu(caller));
    EXPECT_TRUE(caller.WaitForText("C: Exit this Door.")) << caller.Describe();
    if (call.hangsUp) {
        caller.HangUp();
    } else {
        EXPECT_TRUE(caller.Send("C"));
        EXPECT_TRUE(caller.WaitForText("The Fenwold BBS is the world's exclusive home of Trovander")) << caller.Describe();
        // The door's end ends the call, and telnet says so.
        EXPECT_TRUE(caller.ExitsWith(0)) << caller.Describe();
        EXPECT_NE(caller.StderrLog().find("Connection closed by foreign host."), std::string::npos);
    }
    EXPECT_EQ(LauncherExit(launcher), 0);
    if (server.joinable()) server.join();

    if (call.kind == Kind::Stdio)
        ExpectDoorSysWrittenBack(node);
    else
        EXPECT_EQ(ReadFile(node.Path("door32.sys")), door32);
    EXPECT_FALSE(PathExists(node.Path("MARLST.ERR")));
    EXPECT_TRUE(PathExists(node.Path("trovander-errors.log")));
    EXPECT_EQ(ReadFile(node.Path("trovander-errors.log")), "");
}

TEST(Launcher, EachLauncherServesADebianTelnetCallerToTheEnd) {
    for (Kind kind : {Kind::Stdio, Kind::Door32})
        for (bool hangsUp : {false, true}) Dial({kind, hangsUp});
}

// A DOOR.SYS that calls the session local is not run on the stdio line; the caller is sent nothing, and
// the door's reason, which standard error (the caller's line) would not carry, is in the node's log.
TEST(Launcher, TheStdioLaunchersLogSaysWhyADoorDidNotRun) {
    Node node;
    node.doorSys[0] = "COM0:";
    node.Write();
    Nodes nodes(node, 1);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    pid_t launcher = RunLauncher("launch-stdio.sh", 1, nodes, slave, -1);
    close(slave);
    EXPECT_EQ(LauncherExit(launcher), 1);
    std::string sent;
    char buffer[512];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) sent.append(buffer, size_t(n));
    close(master);
    EXPECT_EQ(sent, "");
    std::string log = ReadFile(node.Path("trovander-errors.log"));
    EXPECT_TRUE(log.starts_with("trovander: ")) << log;
    EXPECT_NE(log.find("DOOR.SYS"), std::string::npos) << log;
    EXPECT_TRUE(ReadFile(node.Path("MARLST.ERR")).starts_with("Marlstone: NOT RUN:"));
}

}  // namespace
}  // namespace e2e
