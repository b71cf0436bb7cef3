// The one line a failed start or a run-time failure leaves on standard error, where BBS packages log
// what a door says there: which file, which error, what to do. It never goes to the caller: when
// standard error is the caller's line itself (the same terminal or socket), nothing is written there; the
// system log gets every line all the same (SystemLog.h).
#pragma once

#include <string>

// The line is kept and written once the terminals are given back (main calls WriteNotice), so that it
// is neither drawn over by the sysop's screen nor lost with it. A later notice replaces an earlier one.
void Notice(const std::string& text);
void WriteNotice();
// A failure the session survived (a record file that could not be written): its line is kept beside
// the notice and beside the lines of the others, one line each, so that every such file is named.
void AddNotice(const std::string& text);

// A local session's last words, written on the sysop's terminal once it is given back (WriteNotice),
// where they stay; only a LOCAL session has its terminal known to be the sysop's.
void SayOnRestoredTerminal(const std::string& text);

// The explanation of a logged failure: the error's text and number, the file it concerns (the name
// that failed, else the file the door was working on) and what to do about it.
std::string FailureNotice(int errorNumber);

// The file the door is working on while this lives, for FailureNotice: a role ("the drop file") and a
// name. Nested uses stack; the innermost names the file.
struct FileInHand {
    FileInHand(const char* role, const std::string& name);
    ~FileInHand();
    FileInHand(const FileInHand&) = delete;
    FileInHand& operator=(const FileInHand&) = delete;
};

// What the session knows of its terminals, asked when the notice is written: a LOCAL session (the door's
// terminal is the sysop's) and a caller's line that is a serial device (never standard error). Unset,
// neither is so.
struct NoticeTerminals {
    bool (*localSession)() = nullptr;
    bool (*lineIsDevice)() = nullptr;
};
void SetNoticeTerminals(const NoticeTerminals& terminals);

// Standard error is the caller's line: it is the open line's descriptor, or the same file as the door's
// standard input or output while the caller is (or may be) there, i.e. unless LOCAL was given or the
// caller's port is a device.
bool StandardErrorIsCallerLine();
