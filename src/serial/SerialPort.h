// The caller's line: the door's only path to the caller's modem, over one Linux file descriptor pair.
// Port n (1 to 4) is taken from the environment variable MARLSTONE_COM<n>: a device path (a serial
// device or a pty slave) or the word "stdio" (also when unset): the caller is on the door's own
// standard input and output, as Linux BBS packages hand a native door its caller.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace SerialPort {

// How Open sets a tty line: its speed in bits per second (0 keeps the line's own) and its flow control,
// the caller's XON/XOFF (which also hold back the door's output) and RTS/CTS.
struct LineModes {
    int32_t speed = 0;
    bool xonXoff = false;
    bool rtsCts = false;
};
// The door's line: the speed the BBS set, both kinds of flow control.
inline constexpr LineModes kDoorLine{.speed = 0, .xonXoff = true, .rtsCts = true};

// port 1-4 (0 leaves the line closed), 8 data bits and no parity. A device that cannot be opened throws
// DoorError 68; when it is the device the line was last open on (a re-open), the line is open and down
// instead, since the caller has gone with it.
void Open(int port, const LineModes& modes);
// Gives the line back as it was found at Open; never hangs up.
void Close();
// The time watch's re-check of an open line: a device's modes, if something has changed them since
// Open, are set again and DTR and RTS raised again. Nothing is closed, nothing the line holds (the
// caller's bytes in, output held back, the telnet negotiation) is dropped, and no wait is made; the
// carrier is CarrierLost's to look at. A stdio line is the BBS's and is left as it is.
void Recheck();
void FlushInput();
int ByteAvailable();
// The oldest waiting byte; 0 when none waits. A call that has just written held-back output takes in
// nothing new (the caller has not answered yet): a byte already in the kernel is found by the next look.
uint8_t ReadByte();
// The oldest byte the receive buffer holds (0 when none), without a look at the line: for a caller that
// has just looked with BufferedInput.
uint8_t TakeHeldByte();
int CarrierLost();   // 1 when the line is open and down
// Output is held back and written in one go: Queue adds to it, Flush writes it (waiting while the
// caller's XOFF or a full line holds it back). The line's input operations and Close flush first, so
// the caller has everything before the door reads, and the door flushes before it waits or hands the
// line to a program. SendString is Queue and Flush: every byte has gone out when it returns.
void Queue(std::string_view text);
void Flush();
// Queue and SendString take the text as the screens composed it (CP437) and hold it in the caller's
// character set (CallerCharset.h).
void SendString(const std::string& text);

// Called about four times a second while output waits for the caller to take it (XOFF, or a
// caller who reads nothing), so that the time limits still count; it may end the session by throwing.
void SetOutputWaitCheck(void (*check)());
// From now on output is never waited for: what the line does not take at once is dropped.
void DropHeldOutput();

// The carrier-lost event: while armed, SendString and ByteAvailable throw CarrierLostEvent when they
// find the line down (the rest of the text is dropped).
void ArmCarrierEvent(bool armed);
bool CarrierEventArmed();

// For the input loop's one poll(): the descriptor to wait on for the caller's bytes (-1 when closed),
// and whether bytes already wait in the receive buffer.
int InputFd();
int OutputFd();
// The line's descriptors for that poll() (at most two; none when the line is closed), and what it found
// there: the caller's bytes are taken in and a hang-up is seen, and until the line is next looked at,
// written to or flushed, the carrier test and the look before the answer's first write take that as
// their look at the line instead of making one of their own.
int LineWaitFds(pollfd* fds);
void LineWaited(const pollfd* fds, int count);
bool BufferedInput();
// The same without a look at the descriptor, for a wait whose poll() on it sees what the kernel holds.
bool HeldInput();
bool IsOpen();
// The line is the door's own standard input/output.
bool IsStdio();
// The line is a device or pty named by MARLSTONE_COM<n> (so the door's own terminal is free for the
// sysop).
bool IsDevice(int port);

// The caller's line on a descriptor the BBS left open for the door (DOOR32.SYS's handle): kind 1 a
// serial device (carrier from DCD), 2 a TCP socket speaking telnet (carrier is the connection). Every
// Open from now on takes it in place of the port's rules, and Close leaves it open. False, with the
// reason in `why`, when it is not open or is not what the kind says: the port's rules stay.
bool UseInheritedLine(int kind, int fd, std::string& why);
// Tests: back to the port's rules.
void ForgetInheritedLine();
// The line frames what it sends and takes apart what it receives as telnet.
bool IsTelnet();
// The line is an inherited descriptor that is not the door's standard input or output, so the door's
// own terminal is free for the sysop.
bool InheritedApartFromStdio();

// Tests: the line on a descriptor pair of their own (a socketpair), as a stdio line.
void OpenFds(int inFd, int outFd);

// SIGHUP and SIGTERM mark the line down (a BBS sends them when its caller hangs up); while a program
// the door runs is going, the signal is passed on to it (LineSignals::ForwardTo). Installed once at
// program start.
void InstallLineSignals();
// A line signal has come in.
bool LineSignalled();

}  // namespace SerialPort
