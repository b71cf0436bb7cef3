// One line of the transfer log, the record the door reads after a transfer: how it is decided and how
// it is written ("z  46532 38400 bps 3324 cps   0 errors    66 1024 NEWFILE.ZIP 0" and CR LF).
#pragma once

#include <string>
#include <termios.h>

struct DszLogLine {
    char code = 'E';   // the protocol's letter for a file sent, 'E' error, 'L' carrier lost
    long bytes = 0;
    unsigned bps = 38400;
    unsigned cps = 0;
    unsigned errors = 0;
    unsigned flows = 0;
    unsigned blockSize = 0;
    std::string name;  // as DOS logs it: the base name in upper case
    int serial = 0;
};

std::string FormatDszLogLine(const DszLogLine& line);

// Appends the line, with one write on the log opened for appending, to the log named by DSZLOG, else
// dszlog.log in the current directory. False, with the reason, when it could not.
bool AppendDszLog(const DszLogLine& line, std::string& why);

// "C:\FILES\new.zip" and "/bbs/files/new.zip" both log as NEW.ZIP.
std::string DosLogName(const std::string& path);

// A success needs both the engine's word and the whole file: lrzsz also exits 0 when the receiver
// skips a file it already has. bytesSent may exceed the size by the padding of the last block.
char DszOutcomeCode(char protocolCode, bool engineSucceeded, long bytesSent, long fileSize, bool carrierLost);

// Bytes per second over the elapsed time, never dividing by zero for a transfer quicker than 1 ms.
unsigned DszCps(long bytes, long long elapsedMs);

// The line speed in bits per second for a termios speed code (0 for one not in the table).
unsigned BpsOfSpeed(speed_t speed);
