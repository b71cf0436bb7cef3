// A descriptor with one owner: closed when the owner lets it go, on every way out of the block that made
// it, so that no error path needs a list of descriptors to close by hand.
#pragma once

struct OwnedFd {
    int fd = -1;

    OwnedFd() = default;
    explicit OwnedFd(int descriptor);
    OwnedFd(OwnedFd&& other) noexcept;
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd();

    // Closed now (the other end of a pipe sees its end); safe when already closed.
    void Close();
};

// A pipe (pipe2 with these flags) whose two ends are owned; false, with errno, when none can be made.
bool MakePipe(OwnedFd& readEnd, OwnedFd& writeEnd, int flags);
