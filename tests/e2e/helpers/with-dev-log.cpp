// The end-to-end tests' way to read what a program sends the system log: it runs the program with a
// datagram socket of the test's own as its /dev/log, in a mount namespace of its own, so the machine's
// mounts and logger are left as they are. Where the machine has a /dev/log, the socket is bound over
// it; where it has none, /dev becomes a tmpfs holding the machine's entries (each bound from its own)
// and the socket. The program then runs in this process, so its pid and the signals sent to it stay.
//
//     with-dev-log SOCKET PROGRAM [ARG ...]
//
// Exit code 125, with the reason on standard error, when the namespace or a mount cannot be made (no
// root, or a container that forbids it).
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kCannot = 125;

[[noreturn]] void Cannot(const std::string& what) {
    std::fprintf(stderr, "with-dev-log: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(kCannot);
}

void Bind(const std::string& from, const std::string& onto) {
    if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        Cannot("cannot bind " + from + " onto " + onto);
}

void EmptyFile(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) Cannot("cannot make " + path);
    close(fd);
}

// /dev as a tmpfs with every entry of the machine's, and an empty file at /dev/log for the socket.
void DevWithRoomForLog(const std::string& scratch) {
    if (mkdir(scratch.c_str(), 0700) != 0) Cannot("cannot make " + scratch);
    Bind("/dev", scratch);
    if (mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755") != 0) Cannot("cannot mount a tmpfs on /dev");
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch)) {
        const std::string name = entry.path().filename(), at = "/dev/" + name;
        if (name == "log") continue;
        if (entry.is_symlink()) {
            if (symlink(fs::read_symlink(entry.path()).c_str(), at.c_str()) != 0) Cannot("cannot link " + at);
        } else if (entry.is_directory()) {
            if (mkdir(at.c_str(), 0755) != 0) Cannot("cannot make " + at);
            Bind(entry.path(), at);
        } else {
            EmptyFile(at);
            Bind(entry.path(), at);
        }
    }
    EmptyFile("/dev/log");
    umount2(scratch.c_str(), MNT_DETACH);
    rmdir(scratch.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: with-dev-log SOCKET PROGRAM [ARG ...]\n");
        return 2;
    }
    const std::string socket = argv[1];
    if (unshare(CLONE_NEWNS) != 0) Cannot("cannot make a mount namespace");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Cannot("cannot make the mounts private");
    // A /dev/log that is a link to a logger's socket that is not there (none running) takes no mount.
    if (mount(socket.c_str(), "/dev/log", nullptr, MS_BIND, nullptr) != 0) {
        DevWithRoomForLog(fs::path(socket).parent_path() / "dev-of-the-machine");
        Bind(socket, "/dev/log");
    }
    execvp(argv[2], argv + 2);
    Cannot(std::string("cannot run ") + argv[2]);
}
