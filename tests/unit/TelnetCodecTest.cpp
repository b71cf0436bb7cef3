// The telnet codec as tables of byte strings: reads in, the caller's data and the answers out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/TelnetCodec.h"

namespace {

// Building from numbers lets a string hold a zero byte, at which a plain literal passed as a C
// string would end.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

// These are telnet's own wire numbers. They are kept as int so that 255 stays positive and mixes
// with characters in the lists given to B, which narrows each one to a byte.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34;

// data and replies are the totals after the last read, not the result of each read.
struct Case {
    const char* what;
    std::vector<std::string> reads;  // one string per read
    std::string data;
    std::string replies;
};

// Each case gets a fresh state, which then runs through all its reads, so a sequence cut between
// two reads must be finished from what the state remembers. Decode appends to data and replies; it
// does not replace them.
void RunCases(const std::vector<Case>& cases, bool greeted) {
    for (const Case& c : cases) {
        Telnet::State state = Telnet::LineState();
        // The greeting's bytes are discarded, as only its mark on the state matters: a client's DO
        // BINARY is then the acceptance of an offer and gets no answer, while on a line not
        // greeted it is a request and is answered with WILL BINARY.
        if (greeted) Telnet::Greeting(state);
        std::string data, replies;
        for (const std::string& read : c.reads) Telnet::Decode(state, read, data, replies);
        EXPECT_EQ(data, c.data) << c.what;
        EXPECT_EQ(replies, c.replies) << c.what;
    }
}

TEST(TelnetCodec, TheGreetingOffersEchoAndGoAheadAndAsksForBinaryBothWays) {
    Telnet::State state = Telnet::LineState();
    EXPECT_EQ(Telnet::Greeting(state), B({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, BINARY, IAC, WILL, BINARY}));
}

// Enter reaches the door as a single CR: one NUL or LF straight after a CR is swallowed, even when
// it opens the next read, while either byte elsewhere is data. CR CR LF thus gives two Enters. In
// a subnegotiation a doubled 255 does not end the block; only IAC SE does, so in the NAWS case the
// 24 after the pair is dropped too and just the x comes out.
TEST(TelnetCodec, DataCommandsAndEnterComeOutOfTheCallersBytes) {
    RunCases(
        {
            {"plain", {"abc"}, "abc", ""},
            {"doubled 255 is one byte", {B({'a', IAC, IAC, 'b'})}, B({'a', IAC, 'b'}), ""},
            {"doubled 255 split", {B({'a', IAC}), B({IAC, 'b'})}, B({'a', IAC, 'b'}), ""},
            {"CR NUL is one Enter", {B({'y', 13, 0, 'n'})}, B({'y', 13, 'n'}), ""},
            {"CR LF is one Enter", {"a\r\nb"}, "a\rb", ""},
            {"CR LF split", {"a\r", "\nb"}, "a\rb", ""},
            {"CR NUL split", {"a\r", B({0})}, "a\r", ""},
            {"two Enters", {"\r\n\r\n"}, "\r\r", ""},
            {"a bare CR and a bare LF", {"\rx\n"}, "\rx\n", ""},
            {"CR CR LF", {"\r\r\n"}, "\r\r", ""},
            {"NUL not after CR stays", {B({0, 'a'})}, B({0, 'a'}), ""},
            {"NOP, go-ahead, AYT, break dropped", {B({'a', IAC, 241, IAC, 249, IAC, 246, IAC, 243, 'b'})}, "ab", ""},
            {"command split", {B({'a', IAC}), B({241, 'b'})}, "ab", ""},
            {"subnegotiation dropped", {B({'a', IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, 'b'})}, "ab", ""},
            {"subnegotiation split thrice",
             {B({'a', IAC, SB, TTYPE, 0}), B({'V', 'T', IAC}), B({SE, 'b'})},
             "ab",
             ""},
            {"255 inside a subnegotiation", {B({IAC, SB, NAWS, IAC, IAC, 24, IAC, SE, 'x'})}, "x", ""},
            {"subnegotiation with IAC split before SE", {B({IAC, SB, NAWS, 1, 2, IAC}), B({SE}), "z"}, "z", ""},
            {"a 255 right after CR is kept", {B({13, IAC, IAC})}, B({13, IAC}), ""},
        },
        true);
}

// Only a change of an option's state earns an answer, which keeps two ends from answering each
// other forever. The client's side and the door's side of an option are separate: the door has
// offered its own suppress-go-ahead, yet the client's WILL SGA is still a new offer and gets DO.
// DONT ECHO after an accepted echo is a change, so WONT ECHO confirms it.
TEST(TelnetCodec, NegotiationIsAnsweredOnceAndAnswersAreNotAnswered) {
    RunCases(
        {
            // The client accepting the greeting: nothing more to say.
            {"greeting accepted", {B({IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, BINARY, IAC, DO, BINARY})}, "", ""},
            // A client that refuses binary both ways: taken as it is, no answer.
            {"binary refused", {B({IAC, WONT, BINARY, IAC, DONT, BINARY, 'a'})}, "a", ""},
            {"options the door does not speak are refused",
             {B({IAC, WILL, TTYPE, IAC, WILL, NAWS, IAC, DO, LINEMODE})},
             "",
             B({IAC, DONT, TTYPE, IAC, DONT, NAWS, IAC, WONT, LINEMODE})},
            {"client offers suppress-go-ahead", {B({IAC, WILL, SGA})}, "", B({IAC, DO, SGA})},
            {"client offers echo: refused", {B({IAC, WILL, ECHO})}, "", B({IAC, DONT, ECHO})},
            {"negotiation split between verb and option", {B({IAC, WILL}), B({NAWS, 'q'})}, "q", B({IAC, DONT, NAWS})},
            {"split after IAC", {B({IAC}), B({WILL, NAWS})}, "", B({IAC, DONT, NAWS})},
            {"echo accepted then switched off", {B({IAC, DO, ECHO}), B({IAC, DONT, ECHO})}, "", B({IAC, WONT, ECHO})},
            {"a refusal of what is off needs no answer", {B({IAC, DONT, LINEMODE, IAC, WONT, TTYPE})}, "", ""},
        },
        true);
}

// A client that reads nothing never gets its answers: they stay in `replies`, which holds one an option
// and side, the option's latest, however often it asks. Once sent, the next request is answered again.
TEST(TelnetCodec, AnswersStillWaitingAreOneAnOptionHoweverOftenTheClientAsks) {
    const struct {
        const char* what;
        std::string request;
        std::string owed;
    } cases[] = {
        {"an option the door will not do", B({IAC, DO, 99}), B({IAC, WONT, 99})},
        {"an option the client may not do", B({IAC, WILL, 99}), B({IAC, DONT, 99})},
        {"both sides of one option", B({IAC, DO, 99, IAC, WILL, 99}), B({IAC, WONT, 99, IAC, DONT, 99})},
        {"echo switched on and off: off is owed", B({IAC, DO, ECHO, IAC, DONT, ECHO}), B({IAC, WONT, ECHO})},
        {"two options", B({IAC, DO, 99, IAC, DO, LINEMODE}), B({IAC, WONT, 99, IAC, WONT, LINEMODE})},
    };
    // The flood is 12288 bytes, which is 4096 requests of three bytes or 2048 of six, so it ends
    // on a whole request. The 2048-byte reads do not divide evenly by either length, so cuts also
    // fall inside a command.
    for (const auto& c : cases) {
        Telnet::State state = Telnet::LineState();
        Telnet::Greeting(state);
        std::string flood;
        while (flood.size() < 6 * 2048) flood += c.request;
        std::string data, replies;
        for (size_t at = 0; at < flood.size(); at += 2048) Telnet::Decode(state, flood.substr(at, 2048), data, replies);
        EXPECT_EQ(replies, c.owed) << c.what;
        EXPECT_EQ(data, "") << c.what;
    }
    Telnet::State state = Telnet::LineState();
    Telnet::Greeting(state);
    std::string data, replies;
    Telnet::Decode(state, B({IAC, DO, 99, IAC, DO, 99}), data, replies);
    EXPECT_EQ(replies, B({IAC, WONT, 99}));
    // Clearing the string stands for sending it. The state is left alone, so the new answer below
    // shows that what still waits in replies is what holds a repeat back.
    replies.clear();
    Telnet::Decode(state, B({IAC, DO, 99}), data, replies);
    EXPECT_EQ(replies, B({IAC, WONT, 99}));
}

// The second WILL BINARY gets no answer because the first has already switched the option on.
TEST(TelnetCodec, ALineNotYetGreetedAgreesToWhatItSpeaks) {
    RunCases(
        {
            {"DO binary", {B({IAC, DO, BINARY})}, "", B({IAC, WILL, BINARY})},
            {"WILL binary twice", {B({IAC, WILL, BINARY, IAC, WILL, BINARY})}, "", B({IAC, DO, BINARY})},
        },
        false);
}

// Unlike a caller's line, this state leaves the NUL and LF after a CR in the data. Doubled 255s
// are still joined and commands still removed, and binary counts as agreed from the start, so DO
// BINARY needs no reply.
TEST(TelnetCodec, TheRelaysStateKeepsEveryDataByteAndTakesRepeatsQuietly) {
    Telnet::State state = Telnet::AgreedState();
    std::string data, replies;
    Telnet::Decode(state, B({13, 0, 13, 10, IAC, IAC, IAC, DO, BINARY, 'x'}), data, replies);
    EXPECT_EQ(data, B({13, 0, 13, 10, IAC, 'x'}));
    EXPECT_EQ(replies, "");
}

TEST(TelnetCodec, EscapeDoublesEvery255) {
    EXPECT_EQ(Telnet::Escape(""), "");
    EXPECT_EQ(Telnet::Escape("abc\r\n"), "abc\r\n");
    EXPECT_EQ(Telnet::Escape(B({IAC})), B({IAC, IAC}));
    EXPECT_EQ(Telnet::Escape(B({1, IAC, IAC, 0})), B({1, IAC, IAC, IAC, IAC, 0}));
    // Escaped and decoded again, every byte value comes back.
    std::string all;
    // The counter is an int because a char could not reach 256. Escaping makes 257 bytes of these
    // 256, as only the last value is doubled.
    for (int i = 0; i < 256; ++i) all += char(i);
    Telnet::State state = Telnet::AgreedState();
    std::string data, replies;
    Telnet::Decode(state, Telnet::Escape(all), data, replies);
    EXPECT_EQ(data, all);
}

}  // namespace
