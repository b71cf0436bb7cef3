// Letter case, trimming, line joining and folders of paths, one of each for the whole door.
#include "base/Text.h"

// Stateless helpers that return new values and leave the caller's strings unchanged, with letter
// case shifted by ASCII offset.
char UpperChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string Upper(std::string text) {
    for (char& c : text) c = UpperChar(c);
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string TrimLeft(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    // A text of blanks alone has no first position, and substr would throw on npos.
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TrimRight(const std::string& text) {
    size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string Trim(const std::string& text) { return TrimLeft(TrimRight(text)); }

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string bytes;
    // The last line gets its ending too; no lines give an empty string.
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // The general cut below would leave "/x" with an empty folder.
    if (slash == 0) return "/";
    // A trailing slash counts, so "a/b/" gives "a/b".
    return path.substr(0, slash);
}
