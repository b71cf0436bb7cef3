// What the caller's line's four files share (opening the line, its input, its output, its carrier): the
// line's state and the steps one file's job takes in another's; not for use outside them.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/TelnetCodec.h"

namespace SerialPort {

constexpr size_t kBufferSize = 2048;

// Below this many buffered bytes the descriptor is read again while the caller's bytes are being taken
// one by one; above it the buffer serves them without a look at the kernel, so that a caller who sends
// faster than the door reads costs one read for many bytes, not one for each.
constexpr size_t kLowWater = kBufferSize / 2;

struct SavedTty {
    int fd = -1;
    termios settings{};  // as found at Open, given back at Close
    termios raw{};       // as the line set it, kept by the re-check
};

struct Line {
    bool open = false;
    bool stdio = false;
    bool ownsFd = false;  // a device we opened; stdio descriptors belong to the BBS
    int inFd = -1;
    int outFd = -1;
    bool xonXoff = false;
    bool kernelFlow = false;  // the tty obeys the caller's XON/XOFF itself and never hands them to us
    bool modemLines = false;  // DCD tells whether the caller is there
    bool outIsIn = false;     // both descriptors are one open file (a terminal's): one look sees both
    bool down = false;
    bool heldByCaller = false;  // the caller sent XOFF and no XON yet
    bool telnet = false;        // the inherited socket: telnet framing both ways
    bool dropHeldOutput = false;  // the session is ending past its limits: output no longer waits
    SavedTty ttys[2];
    int ttyCount = 0;
    uint8_t buffer[kBufferSize];
    size_t head = 0;
    size_t count = 0;
    // The last read emptied the kernel's queue: the next unhurried Fill takes that read as its look
    // instead of asking again (the input loop's read right after the wait's); a byte that came since is
    // the next look's, which comes at once when nothing is buffered (the wait's poll).
    bool drained = false;
    // The input wait's poll found the line up and took in what it held. Until the line is next looked
    // at, written to or handed on, that look is the line's latest news: it serves the carrier test of
    // the turns that follow it and the look before the first piece of the answer written to the caller,
    // so that a key and its answer cost one poll, one read and one write. A hang-up in the meantime is
    // seen by that write or by the next wait's poll, which comes at once.
    bool waitLook = false;
    // What the door has composed for the caller and not yet written: it goes out in one write when the
    // door next reads, waits, hands the line to a program or ends, or when it has grown to kOutputBuffer.
    std::string output;
    // The output being written (WriteOutput), and whether a write is under way with it; the caller's
    // character set's form of a text before telnet frames it. Both keep their room from page to page.
    std::string sending;
    bool sendingBusy = false;
    std::string charsetScratch;
    // How output is written without ever blocking (see OpenWriteSide): outFd itself, or a description of
    // the door's own, closed with the line.
    int writeFd = -1;
    // write() on writeFd; send() with MSG_DONTWAIT on a socket; write() with the descriptor made
    // non-blocking for the while.
    enum class WriteWay : uint8_t { kWrite, kSend, kToggledWrite } writeWay = WriteWay::kWrite;
};

extern Line line;
// The carrier-lost event is armed (ArmCarrierEvent).
extern bool eventArmed;

// The descriptor DOOR32.SYS named, kept over Close and re-open; the telnet state with it, since the
// negotiation is the connection's, not one Open's.
struct Inherited {
    int kind = 0;
    int fd = -1;
    Telnet::State telnet = Telnet::LineState();
    bool greeted = false;
    // Telnet's own bytes the connection has not taken yet: the rest of a command partly sent, then whole
    // commands, at most one answer for each option and side (Telnet::Decode keeps them so). A client
    // that reads nothing therefore holds a few bytes here, never an answer for each of its requests.
    std::string commandRest;
    std::string commands;
};
extern Inherited inherited;

// Input (SerialPortInput.cpp). Fill takes what the descriptor holds into the receive buffer; ReadSome
// makes one read of it.
size_t Fill(bool eager = true, bool readable = false, short events = POLLIN);
size_t ReadSome(size_t room, bool store);

// Output (SerialPortOutput.cpp): how it is written without blocking, telnet's own bytes sent, the
// held-back output written.
void OpenWriteSide(int outFd);
void SendTelnetCommands();
void WriteOutput(bool mayThrow, bool lookedAt = false);

// Carrier (SerialPortCarrier.cpp): the look at both descriptors, what it found, and the line found down.
int LookFds(pollfd* fds);
void TakeLook(const pollfd* fds, int count, bool eager);
bool Down(bool eager = true);

}  // namespace SerialPort
