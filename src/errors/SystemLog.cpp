// The system log's two kinds of message, each sent as a datagram of its own to the machine's logger.
#include "errors/SystemLog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/Clock.h"
#include "base/Cp437.h"
#include "errors/ErrorTrap.h"

namespace {

// The machine's logger: a datagram socket, as syslog(3) speaks to it.
constexpr const char* kLogSocket = "/dev/log";

// "<PRI>Mmm dd hh:mm:ss trovander[PID]: text", the form syslog(3) gives a message, facility user.
std::string Datagram(int priority, const std::string& text) {
    const ClockTime now = TheClock().Now();
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d", kMonths[(now.month + 11) % 12], now.day, now.hour,
             now.minute, now.second);
    return "<" + std::to_string(LOG_USER | priority) + ">" + stamp + " trovander[" + std::to_string(getpid()) +
           "]: " + text;
}

// Each message on a socket of its own, made on the descriptor held back for the error log: between
// messages the door holds no descriptor of the logger's (a program it runs inherits none), and a door
// that has run out of descriptors still says why. The send never waits: with no logger running, or one
// that has stopped reading, the message is dropped and the door goes on.
void Send(int priority, const std::string& text) {
    WithErrorLogDescriptorLent([&] {
        int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, kLogSocket, sizeof address.sun_path - 1);
        const std::string datagram = Datagram(priority, text);
        (void)!sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        close(fd);
    });
}

// A caller's name is the BBS's CP437: in the log it reads as the screen showed it, and a control byte
// or a quote in it cannot make another line or another field.
std::string QuotedName(const std::string& cp437) {
    std::string text = "\"";
    for (unsigned char byte : cp437) {
        if (byte < 32 || byte == 127)
            text += '?';
        else if (byte == '"' || byte == '\\')
            text += std::string("\\") + char(byte);
        else
            text += Utf8(Cp437ToUnicode(byte));
    }
    return text + "\"";
}

std::string CallHistoryLine(const CallHistory& call) {
    return "call: node " + std::to_string(call.node) + ", caller " + QuotedName(call.caller) + ", outcome " +
           call.outcome + ", protocol " + (call.protocol.empty() ? "none" : call.protocol) + ", bytes " +
           std::to_string(call.bytes) + ", seconds " + std::to_string(call.seconds) + ", cps " +
           std::to_string(call.cps);
}

}  // namespace

void SystemLogFailure(const std::string& explanation) { Send(LOG_ERR, explanation); }

void SystemLogCall(const CallHistory& call) { Send(LOG_INFO, CallHistoryLine(call)); }
