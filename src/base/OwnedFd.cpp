// Descriptors with one owner, and pipes made of two.
#include "base/OwnedFd.h"

#include <unistd.h>

#include <utility>

OwnedFd::OwnedFd(int descriptor) : fd(descriptor) {}

OwnedFd::OwnedFd(OwnedFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    // Without this test a self-move would close the descriptor and leave -1 in its place.
    if (this != &other) {
        Close();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

OwnedFd::~OwnedFd() { Close(); }

void OwnedFd::Close() {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool MakePipe(OwnedFd& readEnd, OwnedFd& writeEnd, int flags) {
    int ends[2];
    // On failure neither owner has been touched: both keep what they held, and errno is still the
    // one pipe2 set.
    if (pipe2(ends, flags) != 0) return false;
    readEnd = OwnedFd(ends[0]);
    writeEnd = OwnedFd(ends[1]);
    return true;
}
