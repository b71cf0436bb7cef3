// Looking at an inherited descriptor without changing it: open or not, a tty or a TCP socket, the same
// file as the door's own standard input and output or not.
#include "serial/InheritedHandle.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameFile(int a, int b) {
    struct stat first {}, second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool ConnectedTcp(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return false;
    sockaddr_storage address{};
    length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
    length = sizeof address;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

}  // namespace

std::string InheritedHandleProblem(HandleKind kind, int fd) {
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) return "is not open";
    if (kind == HandleKind::kSerial) return isatty(fd) ? "" : "is not a serial device";
    return ConnectedTcp(fd) ? "" : "is not a connected TCP socket";
}

bool SameAsStdio(int fd) { return SameFile(fd, STDIN_FILENO) || SameFile(fd, STDOUT_FILENO); }
