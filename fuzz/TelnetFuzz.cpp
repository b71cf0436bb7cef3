// The telnet codec: any bytes, cut into reads at any places, decode to the same data and answers as
// in one read; and any data escaped and decoded again comes back whole.
#include <string>

#include "FuzzSupport.h"
#include "serial/TelnetCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Telnet::State whole = Telnet::LineState();
    Telnet::Greeting(whole);
    Telnet::State split = whole;
    std::string wholeData, wholeReplies, splitData, splitReplies;
    Telnet::Decode(whole, input, wholeData, wholeReplies);
    // The first byte chooses where the reads are cut.
    size_t step = size > 0 ? 1 + data[0] % 7 : 1;
    for (size_t at = 0; at < size; at += step) Telnet::Decode(split, input.substr(at, step), splitData, splitReplies);
    FUZZ_CHECK(wholeData == splitData);
    FUZZ_CHECK(wholeReplies == splitReplies);
    FUZZ_CHECK(wholeData.size() <= size);

    Telnet::State relay = Telnet::AgreedState();
    std::string back, replies;
    Telnet::Decode(relay, Telnet::Escape(input), back, replies);
    FUZZ_CHECK(back == input);
    FUZZ_CHECK(replies.empty());
    return 0;
}
