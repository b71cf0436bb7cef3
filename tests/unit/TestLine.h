// A caller's line for unit tests: the door's side of a socketpair opened as the session's line, the
// test holding the caller's side.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "serial/SerialPort.h"

struct TestLine {
    int door = -1, caller = -1;
    TestLine() {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        door = fds[0], caller = fds[1];
        fcntl(caller, F_SETFL, O_NONBLOCK);
        SerialPort::OpenFds(door, door);
    }
    ~TestLine() {
        SerialPort::ArmCarrierEvent(false);
        SerialPort::Close();
        close(door);
        if (caller >= 0) close(caller);
    }
    // Everything the door has sent so far. What it still holds back goes out first, as it does before
    // the door next reads or waits.
    std::string Received() {
        SerialPort::Flush();
        std::string got;
        char buf[4096];
        ssize_t n;
        while ((n = read(caller, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        return got;
    }
    void Send(const std::string& bytes) { (void)!write(caller, bytes.data(), bytes.size()); }
    void HangUp() {
        close(caller);
        caller = -1;
    }
};

// Reads exactly n bytes from the other end of a line, waiting as long as it takes (fewer when it closes).
inline std::string ReadExactly(int fd, size_t n) {
    std::string got;
    char chunk[4096];
    while (got.size() < n) {
        ssize_t r = read(fd, chunk, std::min(sizeof chunk, n - got.size()));
        if (r <= 0) break;
        got.append(chunk, size_t(r));
    }
    return got;
}

inline void WriteAll(int fd, const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
