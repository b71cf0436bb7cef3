// The PC keyboard's keys as DOS reports them, and the 16-bit codes the sysop keys are looked up by: an
// ordinary key is its character; an extended key (a function key, a cursor key, Alt with a letter) is
// character 0 and then the key's scan code. A key's code is its text's first byte plus 256 times its
// second, so an extended key's code is its scan code times 256 (Up: scan code 72, code 18432).
#pragma once

#include <cstdint>
#include <string>

enum class PcKey : uint16_t {
    kEsc = 27,
    kAltX = 45 << 8,
    kAltN = 49 << 8,
    kF1 = 59 << 8,
    kF2 = 60 << 8,
    kF3 = 61 << 8,
    kF4 = 62 << 8,
    kF5 = 63 << 8,
    kF6 = 64 << 8,
    kF7 = 65 << 8,
    kF8 = 66 << 8,
    kF9 = 67 << 8,
    kF10 = 68 << 8,
    kHome = 71 << 8,
    kUp = 72 << 8,
    kPageUp = 73 << 8,
    kLeft = 75 << 8,
    kKeypadCentre = 76 << 8,
    kRight = 77 << 8,
    kEnd = 79 << 8,
    kDown = 80 << 8,
    kPageDown = 81 << 8,
    kInsert = 82 << 8,
    kDelete = 83 << 8,
    kF11 = 133 << 8,
    kF12 = 134 << 8,
};

// The extended key of a scan code (Alt with a letter has no name of its own: Alt-A is scan code 30).
constexpr PcKey ExtendedKey(uint8_t scanCode) { return PcKey(scanCode << 8); }

// The code of a key text: first byte + 256 x second byte, a missing byte counting 0.
PcKey KeyCode(const std::string& keyText);
// The key text of a code: its low byte, then its high byte when that is not 0 (an extended key's
// character 0 and scan code; Esc's one character).
std::string KeyText(PcKey key);
