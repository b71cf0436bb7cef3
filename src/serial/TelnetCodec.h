// The telnet framing of a caller on a TCP socket, as a pure function of bytes: what goes out has its 255
// bytes doubled; what comes in loses its commands, option negotiation and subnegotiation (answered where
// an answer is due), has a doubled 255 made one byte again and, on the door's line, a CR NUL or CR LF made
// one Enter. The state carries a sequence split across reads. No descriptor is touched here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Telnet {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
// Every command the door sends is three bytes: IAC, a verb, an option.
constexpr size_t kCommandSize = 3;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;

// Where one side stands on an option: off, asked for and not yet answered, or on.
enum class Option : uint8_t { kNo, kWantYes, kYes };

struct State {
    enum class In : uint8_t { kData, kCommand, kOption, kSub, kSubCommand };
    In in = In::kData;
    uint8_t verb = 0;      // the WILL, WONT, DO or DONT waiting for its option byte
    bool afterCr = false;  // the last data byte was a CR: a NUL or LF right behind it is part of the Enter
    bool foldEnter = true;  // off where the bytes are a transfer's, which are data to the last one
    // The three options the door speaks of, indexed by the option's number (BINARY 0, ECHO 1, SGA 3).
    Option us[4] = {};    // what the door does
    Option them[4] = {};  // what the caller's client does
};

// A fresh state for the door's line, after the offer below has gone out.
State LineState();
// The offer the door makes at the start: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO BINARY and WILL BINARY;
// it marks them asked for in the state.
std::string Greeting(State& state);
// The state of a line whose offer was accepted, for a relay that takes over the line in the middle of a
// session: a repeated answer then needs no answer of its own. Enter is not folded.
State AgreedState();

// The bytes of one read: the caller's data is appended to `data`, the answers due to `replies`, which
// holds the commands not yet sent (whole ones). An answer for an option whose answer is still waiting
// there on the same side takes its place, so `replies` never holds more than one answer an option and
// side however often the client asks.
void Decode(State& state, std::string_view in, std::string& data, std::string& replies);
// The bytes to send for `out`: every 255 doubled.
std::string Escape(std::string_view out);
// The same appended to `sent`.
void AppendEscaped(std::string_view out, std::string& sent);

}  // namespace Telnet
