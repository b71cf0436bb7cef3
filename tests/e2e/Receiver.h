// A real receiver (rz, rb, rx) for the end-to-end tests, relayed to the caller's side of a pty. The
// receiver sits on a socketpair, not on the pty itself: it flushes its tty on exit, which on a pty can
// throw away its last acknowledgement. That relay also hands rz the sender's closing "OO" itself, which
// hides a sender that loses it; the slow relay below adds nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct Receiver {
    pid_t pid = -1;
    int lineFd = -1;         // the pty master the sender writes to; the relay owns it
    int socketFd = -1;       // the relay's end of the socketpair
    int wakeFds[2] = {-1, -1};
    long cutAfterBytes = -1; // hang up the line once this much has come from the sender (-1: never)
    // A slow network: the line end of rz's closing ZFIN header reaches the line this much later than
    // the header itself, after the sender has given up waiting for it and ended (0: at once).
    int lateZfinEndMs = 0;
    std::atomic<long> bytesFromLine{0};
    std::thread relay;
    std::mutex mutex;
    std::condition_variable ended;
    bool exited = false;
    int exitStatus = -1;     // the exit code, or 128 + the signal that ended it

    ~Receiver();
};

// Starts argv (e.g. {"rz"}, {"rx", "-c", "FILE"}) in folder and relays between it and lineFd, which the
// relay takes over and closes. False when it cannot be started. Once rz has sent its closing ZFIN the
// relay reads nothing more from the line: what follows there is the program's, not the receiver's.
bool StartReceiver(Receiver& receiver, const std::vector<std::string>& argv, const std::string& folder,
                   int lineFd);

// Closes the line now, as a caller hanging up does, and ends the receiver.
void CutLine(Receiver& receiver);

// For when the sender has exited: passes on what is left on the line, ends the receiver's input (a
// dropped line), waits up to waitSeconds for the receiver to exit (then kills it), stops the relay and
// closes the line; returns the receiver's exit status.
int FinishReceiver(Receiver& receiver, int waitSeconds = 60);

// Waits for the receiver to end by itself, for `seconds` at most and for a moment at most once
// senderGone() says the program that was sending has ended (nothing more will come: a door that could
// not run its engine fails its test at once); then finishes it. The receiver's exit status when it
// ended by itself, -1 when it had to be ended.
int AwaitReceiver(Receiver& receiver, const std::function<bool()>& senderGone, int seconds = 60);

// A caller behind a busy BBS's relay: plain bytes both ways, nothing added or held back, the line read
// only every 20 to 50 ms. The peer (a receiver, a caller's terminal program) reads peerIn's bytes from
// the line and writes the line's to peerOut; the relay runs until the process pid has exited, `seconds`
// at most (then it is killed). Returns its exit status (128 + the signal), -1 when it had to be killed.
int RelaySlowly(int lineFd, int peerIn, int peerOut, pid_t pid, int seconds = 60);

// The receiver (e.g. {"rz"}) on a pty of its own in raw mode, as a caller's terminal program runs it,
// behind RelaySlowly to lineFd, which stays the caller's. Returns its exit status as RelaySlowly does.
int RunReceiverBehindSlowRelay(const std::vector<std::string>& argv, const std::string& folder, int lineFd,
                               int seconds = 60);
