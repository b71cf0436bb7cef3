// dsz on a telnet connection (DSZ_TELNET=1): the caller's side is rz behind the harness's telnet
// client, over a real TCP connection on 127.0.0.1. The connection closed mid-transfer is logged as a
// lost carrier.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Harness.h"
#include "Receiver.h"
#include "TelnetClient.h"

namespace e2e {
namespace {

TEST(DszTelnet, ConnectionClosedMidTransferIsLoggedAsLoss) {
    TempDir send, received;
    std::string file;
    for (int i = 0; i < 60000; ++i) file += char(i % 3 == 0 ? 0xFF : (i * 31) & 0xFF);
    WriteFile(send.Path("NEW.ZIP"), file);

    int clientEnd = -1, dszEnd = -1, master = -1, slave = -1;
    ASSERT_TRUE(ConnectOverLoopback(clientEnd, dszEnd));
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    TelnetClient client;
    ASSERT_TRUE(StartTelnetClient(client, slave, clientEnd, false));

    pid_t pid = fork();
    if (pid == 0) {
        // The caller's pty is the harness's: held open here, it would never hang up.
        close(master);
        close(slave);
        if (chdir(send.path.c_str()) != 0) _exit(126);
        dup2(dszEnd, STDIN_FILENO);
        dup2(dszEnd, STDOUT_FILENO);
        int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        setenv("DSZ_TELNET", "1", 1);
        unsetenv("DSZLOG");
        execl(DSZ_BIN, DSZ_BIN, "port", "1", "handshake", "both", "sz", "NEW.ZIP", nullptr);
        _exit(127);
    }
    close(dszEnd);
    Receiver receiver;
    receiver.cutAfterBytes = 16000;
    ASSERT_TRUE(StartReceiver(receiver, {"rz"}, received.path, master));

    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "dsz did not finish";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FinishReceiver(receiver);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string log = ReadFile(send.Path("dszlog.log"));
    ASSERT_FALSE(log.empty()) << ReadFile(send.Path("stderr.txt"));
    EXPECT_EQ(log[0], 'L') << log;
    EXPECT_TRUE(log.ends_with(" 1024 NEW.ZIP 0\r\n")) << log;
    EXPECT_NE(ReadFile(send.Path("stderr.txt")).find("NEW.ZIP: carrier lost"), std::string::npos);
}

}  // namespace
}  // namespace e2e
