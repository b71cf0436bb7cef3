// Writing the transfer log: one whole line per file, appended, so that several lines from one session
// (or a log the BBS shares between doors) never mix.
#include "DszLog.h"

#include "dos/DosFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = "cannot open the log " + path + ": " + std::strerror(errno);
        return false;
    }
    ssize_t written;
    while ((written = write(fd, text.data(), text.size())) < 0 && errno == EINTR) {
    }
    int writeErrno = errno;
    close(fd);
    if (written != static_cast<ssize_t>(text.size())) {
        why = "cannot write the log " + path + ": " +
              (written < 0 ? std::strerror(writeErrno) : "the disk is full");
        return false;
    }
    return true;
}
