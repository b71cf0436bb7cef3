// The console socket's message words, shared by the door and the attaching client.
#include "console/ConsoleProtocol.h"

#include <charconv>
#include <string_view>

#include "base/Text.h"

namespace console {

// Only the first blank splits, so "attach xterm 25 80" gives "attach" and "xterm 25 80"; without a
// blank the whole message is the word.
Message ParseMessage(const std::string& bytes) {
    size_t blank = bytes.find(' ');
    if (blank == std::string::npos) return {bytes, ""};
    return {bytes.substr(0, blank), bytes.substr(blank + 1)};
}

// A tab inside the screen text would shift the rest of it into the caller when ParseFacts splits
// the line.
std::string FactsText(const SessionFacts& facts) {
    return std::to_string(facts.node) + "\t" + std::to_string(facts.minutesLeft) + "\t" +
           std::to_string(facts.startMinute) + "\t" + facts.screen + "\t" + facts.caller;
}

namespace {

// The field up to the next tab, taken off the front of `text`; false when there is no tab left.
bool TakeField(std::string_view& text, std::string_view& field) {
    size_t tab = text.find('\t');
    if (tab == std::string_view::npos) return false;
    field = text.substr(0, tab);
    text.remove_prefix(tab + 1);
    return true;
}

// The whole field must be one decimal int: "12x", "+5", an empty field or an overflowing number
// fails.
bool Number(std::string_view field, int& value) {
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size() && !field.empty();
}

}  // namespace

// The numbers are stored as they are read, so a false return can leave facts partly changed.
bool ParseFacts(const std::string& text, SessionFacts& facts) {
    std::string_view rest = text, node, left, start, screen;
    if (!TakeField(rest, node) || !TakeField(rest, left) || !TakeField(rest, start) || !TakeField(rest, screen))
        return false;
    if (!Number(node, facts.node) || !Number(left, facts.minutesLeft) || !Number(start, facts.startMinute))
        return false;
    facts.screen = screen;
    // Whatever follows the fourth tab is the name, further tabs included.
    facts.caller = rest;
    return true;
}

bool PlainTerminalType(const std::string& type) {
    // Refusing an empty type here also keeps type[0] below valid.
    if (type.empty() || type.size() > 63) return false;
    for (char c : type) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' ||
                     c == '_' || c == '+' || c == '-';
        if (!plain) return false;
    }
    return type[0] != '.';
}

}  // namespace console
