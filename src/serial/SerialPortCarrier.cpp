// The caller's carrier: a look at the line (the caller's bytes taken in, a hang-up seen), the modem's
// DCD, the BBS's line signals, and the carrier-lost event. Once found down, the line stays down until
// Close.
#include "serial/SerialPort.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "serial/LineSignals.h"
#include "serial/SerialPortParts.h"

namespace SerialPort {

bool eventArmed = false;

namespace {

bool HungUp(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP));
}

}  // namespace

// One look at both descriptors: the caller's bytes (an XOFF among them) are taken in, and a hang-up on
// either side is seen. The descriptors to look at, and what a poll of them found.
int LookFds(pollfd* fds) {
    fds[0] = {line.inFd, POLLIN | POLLRDHUP, 0};
    if (line.outIsIn) return 1;
    fds[1] = {line.outFd, 0, 0};
    return 2;
}

void TakeLook(const pollfd* fds, int count, bool eager) {
    constexpr short kGone = POLLHUP | POLLERR | POLLNVAL;
    if (fds[0].revents & POLLIN)
        Fill(eager, true, fds[0].revents);
    else if (fds[0].revents & (kGone | POLLRDHUP))
        line.down = true;
    if (count > 1 && (fds[1].revents & kGone)) line.down = true;
}

// Looks at the line; once found down it stays down until Close. Not eager: while the caller's bytes are
// being taken from a buffer above its low-water mark, only the line signals are looked at; the kernel is
// asked again once the buffer runs low, a few hundred bytes later.
bool Down(bool eager) {
    if (!line.open) return false;
    if (LineSignals::Received() != 0) line.down = true;
    if (line.down) return true;
    if (!eager && line.count > kLowWater) return false;
    // The input wait's poll looked at both descriptors: while it is the line's latest news it serves as
    // this look (Line::waitLook). Line signals and the modem's carrier are still looked at below.
    if (!line.waitLook) {
        pollfd p[2];
        const int count = LookFds(p);
        if (poll(p, nfds_t(count), 0) > 0) TakeLook(p, count, eager);
    }
    if (line.down) return true;
    if (line.modemLines) {
        int bits = 0;
        if (ioctl(line.inFd, TIOCMGET, &bits) == 0) {
            if (!(bits & TIOCM_CD)) line.down = true;
        } else if (errno == EIO) {
            line.down = true;
        }
    }
    // With the buffer full, Fill leaves the rest of the input unread, and a hang-up behind it unseen.
    if (!line.down && line.count >= kBufferSize && HungUp(line.inFd, POLLRDHUP)) line.down = true;
    return line.down;
}

int CarrierLost() { return Down(false) ? 1 : 0; }

void ArmCarrierEvent(bool armed) { eventArmed = armed; }
bool CarrierEventArmed() { return eventArmed; }

int LineWaitFds(pollfd* fds) { return line.open && line.inFd >= 0 ? LookFds(fds) : 0; }

void LineWaited(const pollfd* fds, int count) {
    if (!line.open || line.down || count == 0) return;
    TakeLook(fds, count, false);
    line.waitLook = !line.down;
}

// A poll() waiting on the line must wake at once.
void InstallLineSignals() { LineSignals::Install(LineSignals::Interrupted::wakeCalls); }
bool LineSignalled() { return LineSignals::Received() != 0; }

}  // namespace SerialPort
