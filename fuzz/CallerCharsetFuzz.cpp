// The CP437 to UTF-8 translation of what the door sends a UTF-8 caller, whatever a sysop's file holds.
// Input: one byte for where the text is cut into two sends, then the text.
#include "FuzzSupport.h"
#include "base/Cp437.h"
#include "serial/CallerCharset.h"

namespace {

// Strict UTF-8 into code points; false on any malformed or overlong form.
bool DecodeUtf8(const std::string& bytes, std::u32string& out) {
    for (size_t i = 0; i < bytes.size();) {
        auto b = uint8_t(bytes[i]);
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= bytes.size()) return false;
        char32_t ch = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto c = uint8_t(bytes[i + size_t(k)]);
            if ((c & 0xC0) != 0x80) return false;
            ch = (ch << 6) | (c & 0x3F);
        }
        static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (ch < kLeast[extra]) return false;
        out += ch;
        i += size_t(extra) + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = std::min<size_t>(data[0], text.size());
    std::string sent;
    EncodeUtf8(std::string_view(text).substr(0, cut), sent);
    EncodeUtf8(std::string_view(text).substr(cut), sent);

    // The caller always gets well-formed UTF-8, and it says exactly what the door composed: every byte
    // below 128 is itself, every other character the glyph of one CP437 byte.
    std::u32string chars;
    FUZZ_CHECK(DecodeUtf8(sent, chars));
    std::string back;
    for (char32_t ch : chars) {
        int b = ch < 0x80 ? int(ch) : UnicodeToCp437(ch);
        FUZZ_CHECK(b >= 0);
        back += char(b);
    }
    FUZZ_CHECK(back == text);
    return 0;
}
