// The telnet codec: commands and negotiation taken out of the caller's bytes, answers chosen so that two
// sides never answer each other's answers (an option already where it is asked to be gets no reply).
#include "serial/TelnetCodec.h"

namespace Telnet {
namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

// The options the door agrees to, on its side and on the client's. Binary both ways keeps 8-bit bytes
// whole; echo and suppress-go-ahead on the door's side put the client in character mode without a local
// echo. Anything else is refused, so the client falls back to plain network-terminal behaviour.
bool WeDo(uint8_t option) { return option == kBinary || option == kEcho || option == kSuppressGoAhead; }
bool TheyMay(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Say(std::string& replies, uint8_t verb, uint8_t option) {
    replies += char(kIac);
    replies += char(verb);
    replies += char(option);
}

// An answer takes the place of one still waiting for the same option on the same side (WILL and WONT are
// the door's side, DO and DONT the client's): the client is owed where the option stands now, once. So a
// client that asks again and again without reading what it is sent is owed one answer an option.
void Answer(std::string& replies, uint8_t verb, uint8_t option) {
    const bool ours = verb == kWill || verb == kWont;
    for (size_t at = 0; at + kCommandSize <= replies.size(); at += kCommandSize) {
        const uint8_t waiting = uint8_t(replies[at + 1]);
        if (uint8_t(replies[at + 2]) == option && (waiting == kWill || waiting == kWont) == ours) {
            replies[at + 1] = char(verb);
            return;
        }
    }
    Say(replies, verb, option);
}

// One side's answer to a request to switch an option on or off.
void Negotiate(State& state, uint8_t verb, uint8_t option, std::string& replies) {
    bool ours = verb == kDo || verb == kDont;
    bool on = verb == kDo || verb == kWill;
    bool supported = ours ? WeDo(option) : TheyMay(option);
    uint8_t agree = ours ? kWill : kDo;
    uint8_t refuse = ours ? kWont : kDont;
    if (!supported) {
        // Not tracked, so always off: a request to switch it on is refused, a request to switch it off
        // is where it is already.
        if (on) Answer(replies, refuse, option);
        return;
    }
    Option& where = ours ? state.us[option] : state.them[option];
    if (on) {
        if (where == Option::kNo) Answer(replies, agree, option);
        where = Option::kYes;
    } else {
        if (where == Option::kYes) Answer(replies, refuse, option);
        where = Option::kNo;  // from kWantYes: our offer refused, which needs no answer
    }
}

void Take(State& state, uint8_t b, std::string& data) {
    if (state.foldEnter && state.afterCr && (b == 0 || b == kLf)) {
        state.afterCr = false;
        return;
    }
    state.afterCr = b == kCr;
    data += char(b);
}

}  // namespace

State LineState() { return State{}; }

std::string Greeting(State& state) {
    std::string out;
    Say(out, kWill, kEcho);
    Say(out, kWill, kSuppressGoAhead);
    Say(out, kDo, kBinary);
    Say(out, kWill, kBinary);
    state.us[kEcho] = state.us[kSuppressGoAhead] = state.us[kBinary] = Option::kWantYes;
    state.them[kBinary] = Option::kWantYes;
    return out;
}

State AgreedState() {
    State state;
    state.foldEnter = false;
    state.us[kEcho] = state.us[kSuppressGoAhead] = state.us[kBinary] = Option::kYes;
    state.them[kBinary] = Option::kYes;
    return state;
}

void Decode(State& state, std::string_view in, std::string& data, std::string& replies) {
    using In = State::In;
    for (char c : in) {
        uint8_t b = uint8_t(c);
        switch (state.in) {
            case In::kData:
                if (b == kIac)
                    state.in = In::kCommand;
                else
                    Take(state, b, data);
                break;
            case In::kCommand:
                state.in = In::kData;
                if (b == kIac) {
                    Take(state, b, data);
                } else if (b >= kWill && b <= kDont) {
                    state.verb = b;
                    state.in = In::kOption;
                } else if (b == kSb) {
                    state.in = In::kSub;
                }
                // Every other command (NOP, go-ahead, break, interrupt, are-you-there...) is dropped: the
                // door has nothing to do with them.
                break;
            case In::kOption:
                Negotiate(state, state.verb, b, replies);
                state.in = In::kData;
                break;
            case In::kSub:
                if (b == kIac) state.in = In::kSubCommand;
                break;
            case In::kSubCommand:
                // IAC SE ends it; IAC IAC is a 255 inside it; nothing else is allowed there.
                state.in = b == kSe ? In::kData : In::kSub;
                break;
        }
    }
}

void AppendEscaped(std::string_view out, std::string& sent) {
    for (char c : out) {
        sent += c;
        if (uint8_t(c) == kIac) sent += c;
    }
}

std::string Escape(std::string_view out) {
    std::string sent;
    sent.reserve(out.size() + out.size() / 64);
    AppendEscaped(out, sent);
    return sent;
}

}  // namespace Telnet
