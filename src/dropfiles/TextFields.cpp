// The shared field rules of the text drop files: numbers, flags, trims, slices and whole-file line I/O.
#include "dropfiles/TextFields.h"

#include <charconv>
#include <cmath>

#include "base/Text.h"
#include "base/WaysOut.h"
#include "dos/DosFiles.h"

namespace {


// from_chars reports a value beyond double's range without saying which way it went; the position of the
// first significant digit plus the exponent tells a number too large from one too small to matter.
bool TooLarge(const std::string& whole, const std::string& fraction, long exponent) {
    // The digits from the first nonzero one to the decimal point, plus the exponent, give the
    // number's magnitude. "12e400" gives 2 + 400, above 0, so too large; "1e-400" gives 1 - 400,
    // so too small.
    size_t firstWhole = whole.find_first_not_of('0');
    if (firstWhole != std::string::npos) return long(whole.size() - firstWhole) + exponent > 0;
    size_t firstFraction = fraction.find_first_not_of('0');
    if (firstFraction == std::string::npos) return false;
    // With no whole part the zeros after the point count against the exponent: ".001e400" gives
    // 400 - 2, still too large.
    return exponent - long(firstFraction) > 0;
}

}  // namespace

double TextValue(const std::string& text) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    // The sign is consumed even when no digit follows; a lone "-" then falls out below as 0.
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string whole, fraction;
    while (i < n && IsDigit(text[i])) whole += text[i++];
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) fraction += text[i++];
    }
    if (whole.empty() && fraction.empty()) return 0;

    // An exponent letter only belongs to the number when digits follow it (after an optional sign).
    long exponent = 0;
    // Scanning ahead with j leaves the exponent at 0 when no digit follows the letter, so "12EX"
    // reads as 12.
    if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        size_t j = i + 1;
        bool negativeExponent = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j])) {
                // Further digits are skipped once the exponent reaches a million, so it stays
                // below ten million and cannot overflow, yet is still far outside double's range.
                if (exponent < 1000000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (negativeExponent) exponent = -exponent;
        }
    }

    // The number is rebuilt because from_chars takes neither a leading plus nor a D exponent:
    // "+.5D2" becomes "0.5e2", which is 50. The sign is put back on return.
    std::string number = whole.empty() ? "0" : whole;
    if (!fraction.empty()) number += "." + fraction;
    number += "e" + std::to_string(exponent);
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    // A value too small for a double counts as 0; only one too large is an overflow.
    if (error == std::errc::result_out_of_range) {
        if (TooLarge(whole, fraction, exponent)) throw DoorError{DosError::overflow};
        value = 0;
    }
    return negative ? -value : value;
}

double RoundHalfEven(double value) {
    // floor goes towards minus infinity, so rest is never negative and one rule serves both signs:
    // -2.5 has -3 below it, which is odd, and gives -2.
    double below = std::floor(value);
    double rest = value - below;
    if (rest > 0.5) return below + 1;
    if (rest < 0.5) return below;
    return std::fmod(below, 2) == 0 ? below : below + 1;
}

double NumberValue(const std::string& text) { return RoundHalfEven(TextValue(text)); }

int16_t IntegerOf(double value) {
    double whole = RoundHalfEven(value);
    // The range is tested after rounding: 32767.4 still fits, while 32767.5 rounds to 32768 and
    // throws. Written as a negated test, it also rejects a NaN, for which both comparisons are
    // false.
    if (!(whole >= INT16_MIN && whole <= INT16_MAX)) throw DoorError{DosError::overflow};
    return int16_t(whole);
}

int32_t LongOf(double value) {
    double whole = RoundHalfEven(value);
    if (!(whole >= INT32_MIN && whole <= INT32_MAX)) throw DoorError{DosError::overflow};
    return int32_t(whole);
}

int16_t ToInteger(const std::string& text) { return IntegerOf(TextValue(text)); }
int32_t ToLong(const std::string& text) { return LongOf(TextValue(text)); }

std::string NumberText(int64_t value) { return std::to_string(value); }

std::string SignedNumberText(int64_t value) { return value < 0 ? NumberText(value) : " " + NumberText(value); }

// Nothing is trimmed here, so "Y " is off; ReadField trims the line first.
bool YesNoFlag(const std::string& text) { return text == "Y"; }
std::string YesNoText(bool flag) { return flag ? "Y" : "N"; }

std::string LeftText(const std::string& text, int count) {
    return text.substr(0, size_t(count < 0 ? 0 : count));
}

std::string MidText(const std::string& text, int start, int count) {
    size_t from = size_t(start < 1 ? 0 : start - 1);
    // substr throws for a start beyond the end, so a slice that begins there is returned as empty
    // text instead.
    if (from >= text.size()) return {};
    return text.substr(from, size_t(count < 0 ? 0 : count));
}

std::string RightText(const std::string& text, int count) {
    size_t take = size_t(count < 0 ? 0 : count);
    // Comparing first keeps the unsigned subtraction from wrapping when the text is shorter than
    // the count.
    return take >= text.size() ? text : text.substr(text.size() - take);
}

DropFileText ReadDropFile(const std::string& path) {
    DropFileText file;
    file.bytes = ReadWholeFile(path);
    file.lines = SplitLines(file.bytes);
    return file;
}

// The reference points into the caller's vector and lasts only as long as that vector is left
// unchanged.
const std::string& LineAt(const std::vector<std::string>& lines, int n) {
    // Testing n < 1 first matters, since a negative n cast to size_t would become a huge number.
    if (n < 1 || size_t(n) > lines.size()) throw DoorError{DosError::inputPastEnd};
    return lines[size_t(n) - 1];
}

std::string LineOrEmpty(const std::vector<std::string>& lines, int n) {
    if (n < 1 || size_t(n) > lines.size()) return {};
    return lines[size_t(n) - 1];
}

void WriteDropFile(const std::string& path, const std::vector<std::string>& lines) {
    RewriteFile(path, JoinLines(lines));
}
