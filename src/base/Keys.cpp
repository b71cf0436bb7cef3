// Key texts to key codes and back, the one rule every part of the door reads keys by.
#include "base/Keys.h"

PcKey KeyCode(const std::string& keyText) {
    unsigned first = keyText.size() > 0 ? static_cast<unsigned char>(keyText[0]) : 0;
    unsigned second = keyText.size() > 1 ? static_cast<unsigned char>(keyText[1]) : 0;
    return PcKey(first + 256 * second);
}

std::string KeyText(PcKey key) {
    const auto code = uint16_t(key);
    std::string text(1, char(code & 0xFF));
    if (code >> 8 != 0) text += char(code >> 8);
    return text;
}
