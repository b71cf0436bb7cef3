// One line of the transfer log, the record the door reads after a transfer: how it is decided and how
// it is written ("z  46532 38400 bps 3324 cps   0 errors    66 1024 NEWFILE.ZIP 0" and CR LF).
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <termios.h>

struct DszLogLine {
    char code = 'E';        // the protocol's letter for a file sent, 'E' error, 'L' carrier lost
    long bytes = 0;
    unsigned bps = 38400;
    unsigned cps = 0;
    unsigned errors = 0;
    unsigned flows = 0;
    unsigned blockSize = 0;
    std::string name;       // as DOS logs it: the base name in upper case
    int serial = 0;
};

inline std::string FormatDszLogLine(const DszLogLine& line) {
    const char* form = "%c %6ld %5u bps %4u cps %3u errors %5u %4u %s %d\r\n";
    int length = std::snprintf(nullptr, 0, form, line.code, line.bytes, line.bps, line.cps, line.errors,
                               line.flows, line.blockSize, line.name.c_str(), line.serial);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), form, line.code, line.bytes, line.bps, line.cps, line.errors,
                  line.flows, line.blockSize, line.name.c_str(), line.serial);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Appends the line, with one write on the log opened for appending, to the log named by DSZLOG, else
// dszlog.log in the current directory (DszLog.cpp). False, with the reason, when it could not.
bool AppendDszLog(const DszLogLine& line, std::string& why);

// "C:\FILES\new.zip" and "/bbs/files/new.zip" both log as NEW.ZIP.
inline std::string DosLogName(const std::string& path) {
    size_t start = path.find_last_of("/\\:");
    std::string name = start == std::string::npos ? path : path.substr(start + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// A success needs both the engine's word and the whole file: lrzsz also exits 0 when the receiver
// skips a file it already has. bytesSent may exceed the size by the padding of the last block.
inline char DszOutcomeCode(char protocolCode, bool engineSucceeded, long bytesSent, long fileSize,
                           bool carrierLost) {
    if (engineSucceeded && bytesSent >= fileSize) return protocolCode;
    return carrierLost ? 'L' : 'E';
}

// Bytes per second over the elapsed time, never dividing by zero for a transfer quicker than 1 ms.
inline unsigned DszCps(long bytes, long long elapsedMs) {
    if (bytes <= 0) return 0;
    if (elapsedMs < 1) elapsedMs = 1;
    return static_cast<unsigned>(static_cast<long long>(bytes) * 1000 / elapsedMs);
}

// The line speed in bits per second for a termios speed code (0 for one not in the table).
inline unsigned BpsOfSpeed(speed_t speed) {
    static const struct {
        speed_t code;
        unsigned bps;
    } table[] = {
        {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
        {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
        {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
        {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const auto& entry : table) {
        if (entry.code == speed) return entry.bps;
    }
    return 0;
}
