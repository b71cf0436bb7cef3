// The client's way to a node's console socket: the folder opened once, the socket looked at without
// following a link, the connection through the folder's descriptor, and the door's credentials checked.
#include "console/ConsoleReach.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/ConsoleProtocol.h"

namespace console {

namespace {

bool TrustedDoor(int fd, int dir) {
    ucred peer{};
    socklen_t size = sizeof peer;
    struct stat folder {};
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
    if (peer.uid == geteuid() || peer.uid == 0) return true;
    return fstat(dir, &folder) == 0 && peer.uid == folder.st_uid;
}

Reached Connect(int dir, bool wait) {
    struct stat st {};
    bool present = fstatat(dir, kSocketName, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present && errno != ENOENT) return {Reach::NotLookedAt, -1, errno};
    if (!present || !S_ISSOCK(st.st_mode)) return {Reach::NoSession};

    // Through the folder's descriptor, so that a long folder path is no limit on the socket's name.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", dir, kSocketName);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) return {Reach::NoSocket, -1, errno};
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(fd);
        // A socket file nobody listens on is what a door that was killed leaves behind.
        if (error == ECONNREFUSED) return {Reach::NoSession};
        if (error == EAGAIN) return {Reach::Busy, -1, error};
        return {Reach::NotConnected, -1, error};
    }
    if (!TrustedDoor(fd, dir)) {
        close(fd);
        return {Reach::Untrusted};
    }
    return {Reach::Connected, fd};
}

}  // namespace

Reached ReachConsole(const std::string& folder, bool wait) {
    int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {Reach::NoFolder, -1, errno};
    Reached reached = Connect(dir, wait);
    close(dir);
    return reached;
}

}  // namespace console
