// The line tables of the text drop files: each format lists, line by line, the record field a line is
// read into and written from and the way it is kept. The ways several formats keep their lines alike
// are here, with the stop on a file too short to be one; a format's own ways stay with its reader and
// writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dropfiles/TextFields.h"
#include "dropfiles/DropFileRecord.h"

// The ways of keeping a line that the formats share.
enum class Kept : uint8_t {
    kText,      // as it stands
    kTrimmed,   // blank-trimmed on reading; written as it is
    kInteger,   // a 16-bit number
    kLong,      // a 32-bit number
    kYesNo,     // a flag: blank-trimmed, on for exactly "Y"; written "Y" or "N"
};

// A line's way of keeping and the record field that holds it.
struct LineField {
    Kept kept = Kept::kText;
    std::string DropFileRecord::*text = nullptr;
    int16_t DropFileRecord::*integer = nullptr;
    int32_t DropFileRecord::*longValue = nullptr;
    int16_t DropFileRecord::*writtenFrom = nullptr;  // a number written back from another field
    bool DropFileRecord::*flag = nullptr;
};

constexpr LineField Text(std::string DropFileRecord::*field) { return {.kept = Kept::kText, .text = field}; }
constexpr LineField Trimmed(std::string DropFileRecord::*field) { return {.kept = Kept::kTrimmed, .text = field}; }
constexpr LineField Integer(int16_t DropFileRecord::*field, int16_t DropFileRecord::*writtenFrom = nullptr) {
    return {.kept = Kept::kInteger, .integer = field, .writtenFrom = writtenFrom};
}
constexpr LineField Long(int32_t DropFileRecord::*field) { return {.kept = Kept::kLong, .longValue = field}; }
constexpr LineField YesNo(bool DropFileRecord::*field) { return {.kept = Kept::kYesNo, .flag = field}; }

// The line's text into its field of the record, and the field back as the line's text, the shared way.
void ReadField(const LineField& field, const std::string& text, DropFileRecord& record);
std::string WrittenField(const LineField& field, const DropFileRecord& record);

// A line of a format's table: its field, and one of the format's own ways (As) where the format reads
// or writes the line otherwise. As's first value (0) stands for none: the field's shared way throughout.
template <typename As>
struct TextLine {
    constexpr TextLine(LineField shared) : field(shared) {}
    constexpr TextLine(As way, LineField shared = {}) : field(shared), own(way) {}

    LineField field;
    As own{};
};

// A line of a table that names only the lines the door uses, by number (counted from 1).
template <typename As>
struct NumberedLine {
    int number;
    TextLine<As> line;
};

// How a format stops on a drop file too short to be one: a bell and "Error reading <path>" on the local
// screen, in light red where the format colours it, then a wait of so many seconds (none for 0), which
// a local key ends early where the format lets it.
struct ShortFileStop {
    bool lightRed = false;
    int waitSeconds = 0;
    bool keyEnds = false;
};

// The drop file at the path; one of fewer than 12 bytes ends the program as `stop` says.
DropFileText ReadTextDropFile(const std::string& path, const ShortFileStop& stop);

// Line n of the file into line n of the table, for every line of the table: by the format's own reader
// or, without one, the shared way. A line the file does not have reads as empty.
template <typename As, size_t N>
void ReadLines(const std::array<TextLine<As>, N>& table, const std::vector<std::string>& lines,
               DropFileRecord& record,
               void (*read)(const TextLine<As>&, const std::string&, DropFileRecord&) = nullptr) {
    for (size_t i = 0; i < N; ++i) {
        std::string text = LineOrEmpty(lines, int(i) + 1);
        if (read)
            read(table[i], text, record);
        else
            ReadField(table[i].field, text, record);
    }
}

// Every line of the table written back from the record, in table order, over the drop file at the path.
template <typename As, size_t N>
void WriteLines(const std::array<TextLine<As>, N>& table, const std::string& path, const DropFileRecord& record,
                std::string (*written)(const TextLine<As>&, const DropFileRecord&)) {
    std::vector<std::string> lines;
    lines.reserve(N);
    for (const TextLine<As>& line : table) lines.push_back(written(line, record));
    WriteDropFile(path, lines);
}
