// The caller's line opened and closed: a device, the door's standard input and output, or the
// descriptor DOOR32.SYS names; a raw tty set-up that is given back at Close, and the re-check that keeps
// it. Input, output and carrier are in SerialPortInput.cpp, SerialPortOutput.cpp and SerialPortCarrier.cpp.
#include "serial/SerialPort.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/WaysOut.h"
#include "serial/InheritedHandle.h"
#include "serial/LineSignals.h"
#include "serial/SerialPortParts.h"
#include "serial/TelnetCodec.h"

namespace SerialPort {

Line line;
Inherited inherited;

namespace {

// The device of the last Open that found it, so that a re-open after the device went away (a pty whose
// master side closed) reads as a dropped line rather than a broken installation.
std::string lastDevicePath;

speed_t SpeedCode(int32_t speed) {
    static constexpr struct {
        int32_t bps;
        speed_t code;
    } kSpeeds[] = {{300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},
                   {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
                   {230400, B230400}};
    for (const auto& entry : kSpeeds)
        if (entry.bps == speed) return entry.code;
    return B0;
}

void RaiseDtrRts(int fd) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &lines);  // a pty has no modem lines to raise
}

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

termios MakeRaw(int fd, const termios& found, const LineModes& modes) {
    termios raw = found;
    cfmakeraw(&raw);
    raw.c_iflag &= ~(IXON | IXOFF | IXANY);
    raw.c_cflag &= ~(CRTSCTS | HUPCL);
    raw.c_cflag |= CREAD;
    if (modes.xonXoff) raw.c_iflag |= IXON | IXOFF;
    if (modes.rtsCts) raw.c_cflag |= CRTSCTS;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (speed_t code = SpeedCode(modes.speed); code != B0) cfsetspeed(&raw, code);
    LineSignals::SetTtyModes(fd, raw);
    RaiseDtrRts(fd);
    tcgetattr(fd, &raw);  // as the driver took it, for the re-check's comparison
    return raw;
}

void SaveTty(int fd) {
    if (!isatty(fd)) return;
    SavedTty& saved = line.ttys[line.ttyCount];
    if (tcgetattr(fd, &saved.settings) != 0) return;
    saved.fd = fd;
    ++line.ttyCount;
}

void StartLine(int inFd, int outFd, bool stdio, const LineModes& modes) {
    line.open = true;
    line.stdio = stdio;
    line.ownsFd = !stdio;
    line.inFd = inFd;
    line.outFd = outFd;
    line.xonXoff = modes.xonXoff;
    // Both are saved before either is changed: on a stdio pty they are one terminal.
    SaveTty(inFd);
    if (outFd != inFd) SaveTty(outFd);
    for (int i = 0; i < line.ttyCount; ++i)
        line.ttys[i].raw = MakeRaw(line.ttys[i].fd, line.ttys[i].settings, modes);
    line.kernelFlow = line.xonXoff && line.ttyCount > 0 && line.ttys[0].fd == inFd;
    OpenWriteSide(outFd);
    // Standard input and output on one terminal are one open file, and one look at it sees both; a
    // pipe's two ends are one file too, but a hang-up at its reading end is not seen at its writing end.
    struct stat in {}, out {};
    line.outIsIn = outFd == inFd || (fstat(inFd, &in) == 0 && fstat(outFd, &out) == 0 && !S_ISFIFO(in.st_mode) &&
                                     in.st_dev == out.st_dev && in.st_ino == out.st_ino && in.st_rdev == out.st_rdev);
    // A line set to ignore modem control (CLOCAL: a direct cable, an adapter without DCD) is watched for
    // hang-up like a pty.
    int bits = 0;
    if (line.ttyCount > 0 && line.ttys[0].fd == inFd && !(line.ttys[0].settings.c_cflag & CLOCAL))
        line.modemLines = ioctl(inFd, TIOCMGET, &bits) == 0;
}

std::string LinePath(int port) {
    const char* value = getenv(("MARLSTONE_COM" + std::to_string(port)).c_str());
    if (value == nullptr || value[0] == '\0' || strcmp(value, "stdio") == 0) return {};
    return value;
}

// The inherited descriptor as the line; a descriptor gone since the last Open is a line that is down.
void OpenInherited(const LineModes& modes) {
    if (fcntl(inherited.fd, F_GETFD) < 0) {
        line.open = true;
        line.down = true;
        return;
    }
    StartLine(inherited.fd, inherited.fd, false, modes);
    line.ownsFd = false;  // the BBS's: Close leaves it open
    line.telnet = inherited.kind == int(HandleKind::kTelnet);
    if (line.telnet && !inherited.greeted) {
        inherited.greeted = true;
        inherited.commands += Telnet::Greeting(inherited.telnet);
        SendTelnetCommands();
    }
}

}  // namespace

bool UseInheritedLine(int kind, int fd, std::string& why) {
    if (kind != int(HandleKind::kSerial) && kind != int(HandleKind::kTelnet)) {
        why = "is of an unknown comm type";
        return false;
    }
    why = InheritedHandleProblem(HandleKind(kind), fd);
    if (!why.empty()) return false;
    inherited = Inherited{};
    inherited.kind = kind;
    inherited.fd = fd;
    return true;
}

void ForgetInheritedLine() { inherited = Inherited{}; }

bool IsTelnet() { return line.open && line.telnet; }
bool InheritedApartFromStdio() { return inherited.kind != 0 && !SameAsStdio(inherited.fd); }

void Open(int port, const LineModes& modes) {
    Close();
    if (port <= 0) return;
    LineSignals::IgnoreBrokenPipe();
    if (inherited.kind != 0) {
        OpenInherited(modes);
        return;
    }
    std::string path = LinePath(port);
    if (path.empty()) {
        StartLine(STDIN_FILENO, STDOUT_FILENO, true, modes);
        return;
    }
    // Without O_NONBLOCK the open of a modem line waits for carrier; the flag goes again at once because
    // the programs the door runs get this descriptor as their standard input and output.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))) {
        close(fd);
        fd = -1;
        errno = ENODEV;
    }
    if (fd < 0) {
        if (path == lastDevicePath) {
            line.open = true;
            line.down = true;
            return;
        }
        throw DoorError{DosError::deviceUnavailable};
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    lastDevicePath = path;
    StartLine(fd, fd, false, modes);
}

void OpenFds(int inFd, int outFd) {
    Close();
    inherited = Inherited{};
    LineSignals::IgnoreBrokenPipe();
    StartLine(inFd, outFd, true, kDoorLine);
}

void Close() {
    if (!line.open) return;
    WriteOutput(false);
    if (line.writeFd != line.outFd) close(line.writeFd);
    for (int i = line.ttyCount - 1; i >= 0; --i) {
        termios found = line.ttys[i].settings;
        // Our close of a device may be its last, and with HUPCL that would drop DTR under the caller.
        if (line.ownsFd) found.c_cflag &= ~HUPCL;
        LineSignals::SetTtyModes(line.ttys[i].fd, found);
    }
    if (line.ownsFd && line.inFd >= 0) close(line.inFd);
    line = Line{};
}

void Recheck() {
    if (!line.open || line.down || line.stdio) return;
    for (int i = 0; i < line.ttyCount; ++i) {
        termios now{};
        if (tcgetattr(line.ttys[i].fd, &now) != 0) continue;
        // Set again only where something changed them: a change of modes may make a driver flush.
        if (!SameModes(now, line.ttys[i].raw)) LineSignals::SetTtyModes(line.ttys[i].fd, line.ttys[i].raw);
        RaiseDtrRts(line.ttys[i].fd);
    }
}

int InputFd() { return line.open ? line.inFd : -1; }
int OutputFd() { return line.open ? line.outFd : -1; }

bool IsOpen() { return line.open; }
bool IsStdio() { return line.open && line.stdio; }
bool IsDevice(int port) { return port > 0 && !LinePath(port).empty(); }

}  // namespace SerialPort
