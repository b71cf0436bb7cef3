// The caller's line on a descriptor named by DOOR32.SYS: which descriptors are taken for which comm type,
// the fall-back to the port's rules, and the telnet line over a real TCP connection on 127.0.0.1
// (the offer, 255 doubled out, negotiation answered and Enter folded in, carrier from the connection).
#include "serial/SerialPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "serial/InheritedHandle.h"
#include "base/WaysOut.h"
#include "TestLine.h"

namespace {

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

// A connected pair of TCP sockets on 127.0.0.1 (an ephemeral port), and the listener.
struct TcpPair {
    int listener = -1, client = -1, served = -1;
    TcpPair() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        served = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        timeval limit{10, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~TcpPair() {
        for (int fd : {listener, client, served})
            if (fd >= 0) close(fd);
    }
};

// The caller's bytes the line hands on, waiting until `n` have come (or the line is down).
std::string ReadBytes(size_t n) {
    std::string got;
    for (int round = 0; round < 2000 && got.size() < n; ++round) {
        while (got.size() < n && SerialPort::ByteAvailable()) got += char(SerialPort::ReadByte());
        if (got.size() < n) {
            pollfd p{SerialPort::InputFd(), POLLIN, 5};
            poll(&p, 1, 5);
        }
    }
    return got;
}

class InheritedLine : public ::testing::Test {
  protected:
    void TearDown() override {
        SerialPort::Close();
        SerialPort::ArmCarrierEvent(false);
        SerialPort::ForgetInheritedLine();
    }
};

TEST_F(InheritedLine, OnlyAnOpenDescriptorOfTheNamedKindIsTaken) {
    TcpPair tcp;
    ASSERT_GE(tcp.served, 0);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int pipes[2], pair[2];
    ASSERT_EQ(pipe(pipes), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int closed = dup(pipes[0]);
    close(closed);
    struct Case {
        const char* what;
        int kind, fd;
        const char* why;
    } cases[] = {
        {"telnet on a connected TCP socket", 2, tcp.served, ""},
        {"telnet on the client's end", 2, tcp.client, ""},
        {"serial on a pty", 1, slave, ""},
        {"telnet on a closed descriptor", 2, closed, "is not open"},
        {"serial on a closed descriptor", 1, closed, "is not open"},
        {"a negative handle", 2, -1, "is not open"},
        {"a Windows-sized handle", 2, 123456, "is not open"},
        {"telnet on a listening socket", 2, tcp.listener, "is not a connected TCP socket"},
        {"telnet on a Unix socket", 2, pair[0], "is not a connected TCP socket"},
        {"telnet on a pty", 2, slave, "is not a connected TCP socket"},
        {"telnet on a pipe", 2, pipes[0], "is not a connected TCP socket"},
        {"serial on a TCP socket", 1, tcp.served, "is not a serial device"},
        {"serial on a pipe", 1, pipes[1], "is not a serial device"},
        {"comm type 3", 3, tcp.served, "is of an unknown comm type"},
    };
    for (const Case& c : cases) {
        std::string why = "unset";
        EXPECT_EQ(SerialPort::UseInheritedLine(c.kind, c.fd, why), c.why[0] == '\0') << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        SerialPort::ForgetInheritedLine();
    }
    for (int fd : {master, slave, pipes[0], pipes[1], pair[0], pair[1]}) close(fd);
}

TEST_F(InheritedLine, AHandleNotTakenLeavesThePortsRules) {
    unsetenv("MARLSTONE_COM1");
    std::string why;
    ASSERT_FALSE(SerialPort::UseInheritedLine(2, 987, why));
    SerialPort::Open(1, SerialPort::kDoorLine);
    EXPECT_TRUE(SerialPort::IsStdio());
    EXPECT_FALSE(SerialPort::IsTelnet());
    EXPECT_EQ(SerialPort::InputFd(), STDIN_FILENO);
    EXPECT_FALSE(SerialPort::InheritedApartFromStdio());
}

TEST_F(InheritedLine, TelnetLineOffersFramesAndAnswers) {
    TcpPair tcp;
    ASSERT_GE(tcp.served, 0);
    std::string why;
    ASSERT_TRUE(SerialPort::UseInheritedLine(2, tcp.served, why)) << why;
    SerialPort::Open(1, SerialPort::kDoorLine);
    ASSERT_TRUE(SerialPort::IsTelnet());
    EXPECT_FALSE(SerialPort::IsStdio());
    EXPECT_TRUE(SerialPort::InheritedApartFromStdio());
    const std::string greeting = B({255, 251, 1, 255, 251, 3, 255, 253, 0, 255, 251, 0});
    EXPECT_EQ(ReadExactly(tcp.client, greeting.size()), greeting);

    SerialPort::SendString(B({'a', 255, 'b', 13, 10}));
    EXPECT_EQ(ReadExactly(tcp.client, 6), B({'a', 255, 255, 'b', 13, 10}));

    // The client accepts the offer, asks for its window size to be taken, types a 255, an Enter as CR
    // NUL and one as CR LF with the LF in a packet of its own.
    WriteAll(tcp.client, B({255, 253, 1, 255, 253, 3, 255, 251, 0, 255, 253, 0, 255, 251, 31, 'y', 255, 255, 13, 0, 'n',
                            13}));
    EXPECT_EQ(ReadBytes(5), B({'y', 255, 13, 'n', 13}));
    WriteAll(tcp.client, B({10, 'q'}));
    EXPECT_EQ(ReadBytes(1), "q");
    EXPECT_EQ(ReadExactly(tcp.client, 3), B({255, 254, 31}));  // DONT NAWS, nothing else

    // Closed and opened again, the line keeps its socket, and the offer is not made again.
    SerialPort::Close();
    EXPECT_GE(fcntl(tcp.served, F_GETFD), 0);
    SerialPort::Open(1, SerialPort::kDoorLine);
    EXPECT_TRUE(SerialPort::IsTelnet());
    EXPECT_EQ(SerialPort::CarrierLost(), 0);
    SerialPort::SendString("z");
    EXPECT_EQ(ReadExactly(tcp.client, 1), "z");

    // The client goes: carrier loss, thrown while armed.
    close(tcp.client);
    tcp.client = -1;
    EXPECT_EQ(SerialPort::CarrierLost(), 1);
    SerialPort::ArmCarrierEvent(true);
    EXPECT_THROW(SerialPort::SendString("gone"), CarrierLostEvent);
}

TEST_F(InheritedLine, ResetConnectionIsCarrierLossOnSend) {
    TcpPair tcp;
    ASSERT_GE(tcp.served, 0);
    std::string why;
    ASSERT_TRUE(SerialPort::UseInheritedLine(2, tcp.served, why)) << why;
    SerialPort::Open(1, SerialPort::kDoorLine);
    // A reset: the client closes with unread data, and its kernel answers with RST.
    linger abort{1, 0};
    setsockopt(tcp.client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(tcp.client);
    tcp.client = -1;
    SerialPort::ArmCarrierEvent(true);
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i) SerialPort::SendString(std::string(4096, 'x'));
        },
        CarrierLostEvent);
}

TEST_F(InheritedLine, SerialHandleIsRawAndLeftOpenAndItsHangUpIsCarrierLoss) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string why;
    ASSERT_TRUE(SerialPort::UseInheritedLine(1, slave, why)) << why;
    SerialPort::Open(1, SerialPort::kDoorLine);
    EXPECT_FALSE(SerialPort::IsTelnet());
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    // No telnet framing on a serial line.
    SerialPort::SendString(B({'a', 255}));
    EXPECT_EQ(ReadExactly(master, 2), B({'a', 255}));
    SerialPort::Close();
    EXPECT_GE(fcntl(slave, F_GETFD), 0);
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_NE(raw.c_lflag & ICANON, 0u);  // given back as found
    SerialPort::Open(1, SerialPort::kDoorLine);
    close(master);
    EXPECT_EQ(SerialPort::CarrierLost(), 1);
    SerialPort::Close();
    close(slave);
}

}  // namespace
