// The console socket's message words, shared by the door and the attaching client.
#include "console/ConsoleProtocol.h"

#include "base/Text.h"

namespace console {

Message ParseMessage(const std::string& bytes) {
    size_t blank = bytes.find(' ');
    if (blank == std::string::npos) return {bytes, ""};
    return {bytes.substr(0, blank), bytes.substr(blank + 1)};
}

bool PlainTerminalType(const std::string& type) {
    if (type.empty() || type.size() > 63) return false;
    for (char c : type) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' ||
                     c == '_' || c == '+' || c == '-';
        if (!plain) return false;
    }
    return type[0] != '.';
}

}  // namespace console
