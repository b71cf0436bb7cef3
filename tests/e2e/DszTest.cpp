// The transfer front-end end to end: dsz on a pty slave, as the door's line, sending to the real
// receivers, and the transfer log it leaves.
#include "Harness.h"
#include "Receiver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using e2e::ReadFile;
using e2e::WriteFile;

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

struct DszRun {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;  // held open as the door holds its line, so that dsz's exit does not hang it up
};

// dsz on a fresh pty in raw mode, as the door leaves the caller's line: its standard input and output
// the slave, its standard error a file. With controllingTty the slave is its controlling terminal, so
// closing the master hangs it up with SIGHUP.
DszRun StartDsz(const fs::path& folder, const std::vector<std::string>& args, bool controllingTty = true,
                const std::vector<std::string>& environment = {}) {
    DszRun run;
    termios raw{};
    cfmakeraw(&raw);
    cfsetspeed(&raw, B38400);
    if (openpty(&run.master, &run.slave, nullptr, &raw, nullptr) != 0) return run;
    int slave = run.slave;
    run.pid = fork();
    if (run.pid == 0) {
        close(run.master);
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (controllingTty) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
        }
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv{const_cast<char*>(DSZ_BIN)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(DSZ_BIN, argv.data());
        _exit(127);
    }
    return run;
}

// dsz's exit code; a dsz still running after a minute has hung and is killed (and fails the test).
int WaitDsz(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "dsz did not finish";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The log with each line's cps figure, which depends on the machine's speed, put as "#".
std::string WithoutCps(const std::string& log) {
    std::string out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        end = end == std::string::npos ? log.size() : end + 1;
        std::string line = log.substr(start, end - start);
        size_t bps = line.find(" bps ");
        size_t cps = line.find(" cps ");
        if (bps != std::string::npos && cps != std::string::npos && cps > bps + 5 &&
            line.find_first_not_of(" 0123456789", bps + 5) == cps + 1)
            line = line.substr(0, bps + 5) + "#" + line.substr(cps);
        out += line;
        start = end;
    }
    return out;
}

class DszTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dsztest.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        sendDir = root / "send";
        receiveDir = root / "receive";
        fs::create_directories(sendDir);
        fs::create_directories(receiveDir);
    }
    void TearDown() override {
        for (int slave : slaves) close(slave);
        fs::remove_all(root);
    }

    DszRun Start(const std::vector<std::string>& args, bool controllingTty = true,
                 const std::vector<std::string>& environment = {}) {
        DszRun run = StartDsz(sendDir, args, controllingTty, environment);
        slaves.push_back(run.slave);
        return run;
    }

    std::string Log() { return ReadFile(sendDir / "dszlog.log"); }
    std::string Stderr() { return ReadFile(sendDir / "stderr.txt"); }

    bool WaitForStderr(const std::string& mark) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Stderr().find(mark) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    fs::path root, sendDir, receiveDir;
    std::vector<int> slaves;
};

struct Transfer {
    const char* name;
    std::vector<std::string> dszWords;  // after "port 1 handshake both"
    std::vector<std::string> receiver;
    bool padded;                        // XModem: the file arrives filled up to 128-byte blocks with ^Z
    const char* logLine;
};

TEST_F(DszTest, EveryProtocolDeliversTheFileAndLogsItsSuccess) {
    const std::string original = RandomBytes(40000, 7);
    fs::create_directories(sendDir / "Files");
    WriteFile(sendDir / "Files" / "NewFile.Zip", original);
    const Transfer transfers[] = {
        {"xmodem-checksum", {"sx"}, {"rx", "NewFile.Zip"}, true,
         "S  40000 38400 bps # cps   0 errors     0  128 NEWFILE.ZIP 0\r\n"},
        {"xmodem-crc", {"sx"}, {"rx", "-c", "NewFile.Zip"}, true,
         "S  40000 38400 bps # cps   0 errors     0  128 NEWFILE.ZIP 0\r\n"},
        {"ymodem", {"sb"}, {"rb"}, false,
         "S  40000 38400 bps # cps   0 errors     0 1024 NEWFILE.ZIP 0\r\n"},
        {"zmodem", {"sz"}, {"rz"}, false,
         "z  40000 38400 bps # cps   0 errors     0 1024 NEWFILE.ZIP 0\r\n"},
        {"moby-turbo", {"sz", "-m"}, {"rz"}, false,
         "z  40000 38400 bps # cps   0 errors     0 8192 NEWFILE.ZIP 0\r\n"},
    };
    for (const Transfer& transfer : transfers) {
        SCOPED_TRACE(transfer.name);
        fs::remove(sendDir / "dszlog.log");
        fs::remove_all(receiveDir);
        fs::create_directories(receiveDir);
        // A DOS-style name: backslashes and any letter case.
        std::vector<std::string> args{"port", "1", "handshake", "both"};
        args.insert(args.end(), transfer.dszWords.begin(), transfer.dszWords.end());
        args.push_back("FILES\\newfile.zip");

        DszRun dsz = Start(args);
        ASSERT_GT(dsz.pid, 0);
        Receiver receiver;
        ASSERT_TRUE(StartReceiver(receiver, transfer.receiver, receiveDir, dsz.master));
        EXPECT_EQ(WaitDsz(dsz.pid), 0) << Stderr();
        EXPECT_EQ(FinishReceiver(receiver), 0);

        std::string expected = original;
        if (transfer.padded) expected.append((128 - original.size() % 128) % 128, '\x1A');
        std::string received = ReadFile(receiveDir / "NewFile.Zip");
        EXPECT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected);
        EXPECT_EQ(WithoutCps(Log()), transfer.logLine);
    }
}

TEST_F(DszTest, HostileFileNameIsOneLiteralArgument) {
    const std::string name = "n;touch${IFS}pwned;$(touch${IFS}pwned2)`touch${IFS}pwned3`.zip";
    const std::string original = RandomBytes(5000, 11);
    WriteFile(sendDir / name, original);
    DszRun dsz = Start({"port", "1", "handshake", "both", "sz", name});
    Receiver receiver;
    ASSERT_TRUE(StartReceiver(receiver, {"rz"}, receiveDir, dsz.master));
    EXPECT_EQ(WaitDsz(dsz.pid), 0) << Stderr();
    EXPECT_EQ(FinishReceiver(receiver), 0);

    EXPECT_TRUE(ReadFile(receiveDir / name) == original);
    EXPECT_EQ(WithoutCps(Log()),
              "z   5000 38400 bps # cps   0 errors     0 1024 "
              "N;TOUCH${IFS}PWNED;$(TOUCH${IFS}PWNED2)`TOUCH${IFS}PWNED3`.ZIP 0\r\n");
    for (const char* trace : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(fs::exists(sendDir / trace)) << trace;
        EXPECT_FALSE(fs::exists(receiveDir / trace)) << trace;
    }
}

// Instead of a receiver, the caller's side answers with a row of CAN bytes, as a receiver that is
// aborted sends.
TEST_F(DszTest, ReceiverThatCancelsIsLoggedAsError) {
    WriteFile(sendDir / "NEW.ZIP", RandomBytes(40000, 3));
    // Cancelled once the engine is on the line: sz calls the receiver, sx tells the sysop it waits.
    const struct {
        const char* engine;
        const char* waitingOnStderr;
    } engines[] = {{"sz", nullptr}, {"sx", "receive command now"}};
    for (const auto& e : engines) {
        SCOPED_TRACE(e.engine);
        fs::remove(sendDir / "dszlog.log");
        DszRun dsz = Start({"port", "1", "handshake", "both", e.engine, "new.zip"});
        if (e.waitingOnStderr != nullptr) {
            ASSERT_TRUE(WaitForStderr(e.waitingOnStderr)) << Stderr();
        } else {
            char greeting[64];
            ASSERT_GT(read(dsz.master, greeting, sizeof greeting), 0);
        }
        const std::string cancel(10, '\x18');
        ASSERT_EQ(write(dsz.master, cancel.data(), cancel.size()), static_cast<ssize_t>(cancel.size()));
        std::atomic<bool> done{false};
        std::thread drain([&] {
            char buffer[4096];
            while (!done) {
                pollfd fd{dsz.master, POLLIN, 0};
                if (poll(&fd, 1, 50) > 0 && read(dsz.master, buffer, sizeof buffer) <= 0) break;
            }
        });
        EXPECT_EQ(WaitDsz(dsz.pid), 1);
        done = true;
        drain.join();
        close(dsz.master);
        std::string log = Log();
        EXPECT_EQ(log.substr(0, 9), "E      0 ") << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

// The caller hangs up mid-file: dsz as the line's session leader gets SIGHUP; without a controlling
// terminal it sees the hang-up on the line when the engine gives up.
TEST_F(DszTest, CarrierLostMidTransferIsLoggedAsLoss) {
    WriteFile(sendDir / "NEW.ZIP", RandomBytes(40000, 5));
    for (bool controllingTty : {true, false}) {
        SCOPED_TRACE(controllingTty ? "hang-up signal" : "hang-up on the line");
        fs::remove(sendDir / "dszlog.log");
        fs::remove_all(receiveDir);
        fs::create_directories(receiveDir);
        DszRun dsz = Start({"port", "1", "handshake", "both", "sz", "NEW.ZIP"}, controllingTty);
        Receiver receiver;
        receiver.cutAfterBytes = 16000;
        ASSERT_TRUE(StartReceiver(receiver, {"rz"}, receiveDir, dsz.master));
        EXPECT_EQ(WaitDsz(dsz.pid), 1);
        FinishReceiver(receiver);
        std::string log = Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], 'L') << log;
        EXPECT_TRUE(log.ends_with(" 1024 NEW.ZIP 0\r\n")) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

// The BBS signals the door, and the door dsz, when the caller hangs up. The test is the XModem receiver
// here: after the first block dsz gets SIGHUP, and every block after it is acknowledged, so only an
// engine that got the signal passed on leaves the file unsent.
TEST_F(DszTest, HangUpSignalIsPassedOnToTheEngine) {
    WriteFile(sendDir / "NEW.ZIP", RandomBytes(40000, 13));
    DszRun dsz = Start({"port", "1", "handshake", "both", "sx", "NEW.ZIP"}, false);
    ASSERT_EQ(write(dsz.master, "C", 1), 1);
    char buffer[4096];
    size_t received = 0;
    while (received < 133) {
        ssize_t n = read(dsz.master, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        received += static_cast<size_t>(n);
    }
    kill(dsz.pid, SIGHUP);
    std::atomic<bool> done{false};
    std::thread acknowledge([&] {
        while (!done) {
            pollfd fd{dsz.master, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0) continue;
            if (read(dsz.master, buffer, sizeof buffer) <= 0 || write(dsz.master, "\x06", 1) != 1) break;
        }
    });
    EXPECT_EQ(WaitDsz(dsz.pid), 1);
    done = true;
    acknowledge.join();
    close(dsz.master);
    std::string log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], 'L') << log;
    EXPECT_TRUE(log.ends_with("  128 NEW.ZIP 0\r\n")) << log;
}

TEST_F(DszTest, MissingFileOrEngineIsLoggedAsErrorWithAReason) {
    WriteFile(sendDir / "NEW.ZIP", "data");
    fs::create_directories(root / "nothing");
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> environment;
        const char* reason;
        const char* logLine;
    } cases[] = {
        {"missing file", "GONE.ZIP", {}, "GONE.ZIP: No such file",
         "E      0 38400 bps    0 cps   0 errors     0 1024 GONE.ZIP 0\r\n"},
        {"engine not installed", "new.zip", {"PATH=" + (root / "nothing").string()}, "cannot run the engine sz",
         "E      0 38400 bps    0 cps   0 errors     0 1024 NEW.ZIP 0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(sendDir / "dszlog.log");
        DszRun dsz = Start({"port", "1", "handshake", "both", "sz", c.file}, true, c.environment);
        EXPECT_NE(WaitDsz(dsz.pid), 0);
        close(dsz.master);
        EXPECT_EQ(Log(), c.logLine);
        EXPECT_NE(Stderr().find(c.reason), std::string::npos) << Stderr();
    }
}

TEST_F(DszTest, UnknownCommandLineIsRefusedAndLogged) {
    WriteFile(sendDir / "NEW.ZIP", "data");
    const std::vector<std::string> forms[] = {
        {"port", "1", "handshake", "both", "sy", "NEW.ZIP"},
        {"port", "1", "handshake", "both", "sx", "-m", "NEW.ZIP"},
        {"port", "1", "handshake", "both", "sz", "NEW.ZIP", "extra"},
        {"port", "x", "handshake", "both", "sz", "NEW.ZIP"},
        {"sz", "NEW.ZIP"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(testing::PrintToString(form));
        fs::remove(sendDir / "dszlog.log");
        DszRun dsz = Start(form);
        EXPECT_NE(WaitDsz(dsz.pid), 0);
        close(dsz.master);
        std::string log = Log();
        EXPECT_EQ(log.substr(0, 2), "E ") << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(Stderr().find("usage: dsz port N handshake both"), std::string::npos) << Stderr();
    }
}

// A BBS's own DSZLOG names the log; lines already in it stay.
TEST_F(DszTest, LogNamedByDszlogIsAppendedTo) {
    WriteFile(sendDir / "NEW.ZIP", RandomBytes(3000, 9));
    const fs::path log = root / "node1.log";
    WriteFile(log, "z   1000 38400 bps  500 cps   0 errors     0 1024 OLD.ZIP 0\r\n");
    DszRun dsz = Start({"port", "1", "handshake", "both", "sz", "NEW.ZIP"}, true, {"DSZLOG=" + log.string()});
    Receiver receiver;
    ASSERT_TRUE(StartReceiver(receiver, {"rz"}, receiveDir, dsz.master));
    EXPECT_EQ(WaitDsz(dsz.pid), 0) << Stderr();
    EXPECT_EQ(FinishReceiver(receiver), 0);
    EXPECT_EQ(WithoutCps(ReadFile(log)),
              "z   1000 38400 bps # cps   0 errors     0 1024 OLD.ZIP 0\r\n"
              "z   3000 38400 bps # cps   0 errors     0 1024 NEW.ZIP 0\r\n");
    EXPECT_FALSE(fs::exists(sendDir / "dszlog.log"));
}

// The receiver dies mid-file while the line stays up: the engine would retry for minutes (sb for more
// than four). dsz stops it after its no-progress bound, shortened here, and logs a failed transfer.
TEST_F(DszTest, EngineWithoutProgressIsStoppedAndLoggedAsError) {
    WriteFile(sendDir / "NEW.ZIP", RandomBytes(200000, 17));
    DszRun dsz = Start({"port", "1", "handshake", "both", "sb", "NEW.ZIP"}, false, {"DSZ_STALL_SECONDS=3"});
    Receiver receiver;
    ASSERT_TRUE(StartReceiver(receiver, {"rb"}, receiveDir, dsz.master));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (receiver.bytesFromLine < 8000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(receiver.bytesFromLine, 8000);
    kill(receiver.pid, SIGKILL);
    EXPECT_EQ(WaitDsz(dsz.pid), 1) << Stderr();
    FinishReceiver(receiver);
    std::string log = Log();
    EXPECT_EQ(log.substr(0, 1), "E") << log;
    EXPECT_TRUE(log.ends_with(" 1024 NEW.ZIP 0\r\n")) << log;
    EXPECT_NE(Stderr().find("NEW.ZIP: no progress for 3 s, stopped"), std::string::npos) << Stderr();
}

}  // namespace
