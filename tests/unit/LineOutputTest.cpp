// The caller's output held back and written in one go: on a socket that keeps each write a record of
// its own, a page of a shown file and everything up to its prompt arrive as one write, made when the
// prompt first reads; what is still held goes out at Close.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "SessionFixture.h"
#include "TempFolder.h"
#include "serial/SerialPort.h"
#include "terminal/ShowFile.h"

namespace {

// Every record the door has written so far, without waiting.
std::vector<std::string> Records(int fd) {
    std::vector<std::string> records;
    char buffer[65536];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return records;
        records.emplace_back(buffer, size_t(n));
    }
}

using LineOutput = SessionFixture;

TEST_F(LineOutput, APageAndItsPromptGoOutInOneWrite) {
    TempFolder folder;
    std::string text;
    for (int n = 1; n <= 25; ++n) text += "help line " + std::to_string(n) + "\r\n";
    WriteBytes("help.txt", text);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    SerialPort::OpenFds(fds[0], fds[0]);
    ASSERT_EQ(write(fds[1], "\r", 1), 1);  // the page prompt's answer
    ASSERT_EQ(write(fds[1], "\r", 1), 1);  // and the closing pause's

    ShowFile("help.txt", {.clearFirst = true, .pauseAtEnd = true});
    std::vector<std::string> records = Records(fds[1]);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].find("\x1b[2J"), 10u);  // the clear first, after its colour
    EXPECT_NE(records[0].find("help line 1\0\r\n", 0, 14), std::string::npos);
    EXPECT_NE(records[0].find("help line 21\0\r\n", 0, 15), std::string::npos);
    EXPECT_EQ(records[0].find("help line 22"), std::string::npos);
    EXPECT_NE(records[0].rfind("to Exit"), std::string::npos);
    EXPECT_NE(records[1].find("help line 25\0\r\n", 0, 15), std::string::npos);
    EXPECT_NE(records[1].find("to Continue"), std::string::npos);

    // The closing pause's last clear of its row is still held; Close sends it.
    SerialPort::Close();
    records = Records(fds[1]);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "\x1b[23;1f\x1b[0m\x1b[1;37;40m\x1b[0K");
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
