// Writing the transfer log: one whole line per file, appended, so that several lines from one session
// (or a log the BBS shares between doors) never mix.
#include "DszLog.h"

#include "dos/DosFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool AppendDszLog(const DszLogLine& line, std::string& why) {
    const char* named = std::getenv("DSZLOG");
    std::string path = named != nullptr && *named != '\0' ? named : "dszlog.log";
    try {
        path = ResolveDosName(path);
    } catch (...) {
        // keep the name as written; the open below says what is wrong with it
    }
    std::string text = FormatDszLogLine(line);
    // A line that cannot be written whole is taken back: a log this run created is removed, one it
    // appended to is cut back to its old length. A log left empty or with half a line would tell the
    // door the transfer went well.
    bool created = false;
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0) {
        why = "cannot open the log " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat before {};
    bool sized = fstat(fd, &before) == 0;
    ssize_t written;
    while ((written = write(fd, text.data(), text.size())) < 0 && errno == EINTR) {
    }
    int writeErrno = errno;
    bool whole = written == static_cast<ssize_t>(text.size());
    if (!whole && !created && sized) (void)!ftruncate(fd, before.st_size);
    close(fd);
    if (!whole) {
        if (created) unlink(path.c_str());
        why = "cannot write the log " + path + ": " +
              (written < 0 ? std::strerror(writeErrno) : "the disk is full");
        return false;
    }
    return true;
}
