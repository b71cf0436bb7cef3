// The system log's two kinds of message, each sent on a connection of its own to the machine's logger.
#include "errors/SystemLog.h"

#include <syslog.h>

#include "base/Cp437.h"
#include "errors/ErrorTrap.h"

namespace {

// A connection for each message, made on the descriptor held back for the error log: between messages
// the door holds no descriptor of the logger's (a program it runs inherits none), and a door that has
// run out of descriptors still says why. With no logger running the connection fails and syslog(3)
// drops the message; without LOG_CONS nothing goes to the console, which is not the door's.
void Send(int priority, const std::string& text) {
    WithErrorLogDescriptorLent([&] {
        openlog("trovander", LOG_PID, LOG_USER);
        syslog(priority, "%s", text.c_str());
        closelog();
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
