// The key codes and texts the sysop keys are written against: each named key's code, and its text both
// ways.
#include <gtest/gtest.h>

#include "base/Keys.h"

namespace {

// Checks that each named key's code and its text convert into each other through KeyText and
// KeyCode. Escape is a single byte and its own code, while the other named keys are a NUL and a
// second byte that fills the high half of the code: kUp is "\0H", 'H' is 72, and 72 * 256 = 18432.
TEST(KeysTest, NamedKeysHaveTheirDosCodesAndTexts) {
    // The two-byte texts carry an explicit length, because a string built from the bare literal
    // would end at its leading NUL. In "\0001" the octal escape takes three digits, which leaves
    // NUL and '1' (49 * 256 = 12544).
    const struct {
        PcKey key;
        uint16_t code;
        std::string text;
    } cases[] = {
        {PcKey::kEsc, 27, "\x1b"},
        {PcKey::kUp, 18432, std::string("\0H", 2)},
        {PcKey::kDown, 20480, std::string("\0P", 2)},
        {PcKey::kLeft, 19200, std::string("\0K", 2)},
        {PcKey::kRight, 19712, std::string("\0M", 2)},
        {PcKey::kHome, 18176, std::string("\0G", 2)},
        {PcKey::kF3, 15616, std::string("\0=", 2)},
        {PcKey::kF4, 15872, std::string("\0>", 2)},
        {PcKey::kF5, 16128, std::string("\0?", 2)},
        {PcKey::kF7, 16640, std::string("\0A", 2)},
        {PcKey::kF8, 16896, std::string("\0B", 2)},
        {PcKey::kF9, 17152, std::string("\0C", 2)},
        {PcKey::kF10, 17408, std::string("\0D", 2)},
        {PcKey::kAltX, 11520, std::string("\0-", 2)},
        {PcKey::kAltN, 12544, std::string("\0001", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(uint16_t(c.key), c.code);
        EXPECT_EQ(KeyText(c.key), c.text);
        EXPECT_EQ(KeyCode(c.text), c.key);
    }
}

TEST(KeysTest, OrdinaryTextsAreTheirFirstByte) {
    EXPECT_EQ(uint16_t(KeyCode("a")), 97);
    EXPECT_EQ(uint16_t(KeyCode("\xE9")), 0xE9);  // a CP437 letter is no negative code
    EXPECT_EQ(uint16_t(KeyCode("")), 0);
    EXPECT_EQ(KeyText(KeyCode("q")), "q");
}

}  // namespace
