// The field rules every text drop file shares: how a line's number is read and rounded, how numbers and
// flags are written, blank trimming, BASIC-style slices, and reading and rewriting a drop file's lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Text.h"

// The value of the number the text starts with: leading blanks skipped, an optional sign, digits, an
// optional decimal point and fraction, an optional exponent (E or D, either case, with an optional sign).
// Reading stops at the first character that does not belong; text without a number gives 0. Only the
// blank counts as a blank here and in the trims below: tabs are data, as DOS text tools take them.
double TextValue(const std::string& text);

// Halves go to the even neighbour (2.5 gives 2, 3.5 gives 4), as the BASIC integer conversions round.
double RoundHalfEven(double value);

// TextValue rounded to a whole number.
double NumberValue(const std::string& text);

// A value stored in a 16-bit (integer) or 32-bit (long) field: rounded half to even; DoorError 6
// (Overflow) when the rounded value does not fit.
int16_t IntegerOf(double value);
int32_t LongOf(double value);
int16_t ToInteger(const std::string& text);
int32_t ToLong(const std::string& text);

// Decimal digits with a minus sign when negative, no blanks ("-1", "0", "2400").
std::string NumberText(int64_t value);
// The form of a number written by itself: a blank in place of the sign when not negative (" 30", "-1").
std::string SignedNumberText(int64_t value);

// A Y/N line: on for exactly "Y", off for anything else; written back as "Y" or "N".
bool YesNoFlag(const std::string& text);
std::string YesNoText(bool flag);

// BASIC's LEFT$, MID$ (start counts from 1) and RIGHT$: a count beyond the text takes what there is.
std::string LeftText(const std::string& text, int count);
std::string MidText(const std::string& text, int start, int count);
std::string RightText(const std::string& text, int count);

// A drop file as it was read: its bytes (for length checks) and its lines, CR LF, LF or CR ended.
struct DropFileText {
    std::string bytes;
    std::vector<std::string> lines;
};

// The file under its DOS-style name; a missing file or path throws its DoorError (53, 76, ...).
DropFileText ReadDropFile(const std::string& path);

// Line n (counted from 1); a line the file does not have is a read past the end: DoorError 62.
const std::string& LineAt(const std::vector<std::string>& lines, int n);
// Line n, or empty text for the formats that stop early at the end of the file.
std::string LineOrEmpty(const std::vector<std::string>& lines, int n);

// Replace the file under its DOS-style name with the lines, CR LF each, in one atomic rewrite.
void WriteDropFile(const std::string& path, const std::vector<std::string>& lines);
