// The transfer log's line: its fields decided, formatted in fixed columns, and appended whole, so that
// several lines from one session (or a log the BBS shares between doors) never mix.
#include "dsz/DszLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/DosFiles.h"
#include "base/Text.h"

std::string FormatDszLogLine(const DszLogLine& line) {
    const char* form = "%c %6ld %5u bps %4u cps %3u errors %5u %4u %s %d\r\n";
    int length = std::snprintf(nullptr, 0, form, line.code, line.bytes, line.bps, line.cps, line.errors,
                               line.flows, line.blockSize, line.name.c_str(), line.serial);
    std::string text(size_t(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), form, line.code, line.bytes, line.bps, line.cps, line.errors,
                  line.flows, line.blockSize, line.name.c_str(), line.serial);
    text.resize(size_t(length));
    return text;
}

std::string DosLogName(const std::string& path) {
    size_t start = path.find_last_of("/\\:");
    return Upper(start == std::string::npos ? path : path.substr(start + 1));
}

char DszOutcomeCode(char protocolCode, bool engineSucceeded, long bytesSent, long fileSize, bool carrierLost) {
    if (engineSucceeded && bytesSent >= fileSize) return protocolCode;
    return carrierLost ? 'L' : 'E';
}

unsigned DszCps(long bytes, long long elapsedMs) {
    if (bytes <= 0) return 0;
    if (elapsedMs < 1) elapsedMs = 1;
    return unsigned(int64_t(bytes) * 1000 / elapsedMs);
}

unsigned BpsOfSpeed(speed_t speed) {
    static constexpr struct {
        speed_t code;
        unsigned bps;
    } kSpeeds[] = {
        {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
        {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
        {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
        {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const auto& entry : kSpeeds)
        if (entry.code == speed) return entry.bps;
    return 0;
}

bool AppendDszLog(const DszLogLine& line, std::string& why) {
    const char* named = std::getenv("DSZLOG");
    std::string path = named != nullptr && *named != '\0' ? named : "dszlog.log";
    path = ResolveDosName(path);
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
    bool whole = written == ssize_t(text.size());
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
