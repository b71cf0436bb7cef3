// The small text helpers every part of the door shares: digits and letter case as DOS programs know them
// (ASCII only, whatever locale the sysop's terminal set), blank trimming, CR LF line joining, the folder
// of a path.
#pragma once

#include <string>
#include <vector>

// 0-9 only, whatever locale the sysop's terminal set.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// a-z to A-Z (and back); every other byte, CP437's letters included, stays as it is.
char UpperChar(char c);
std::string Upper(std::string text);
std::string Lower(std::string text);

// Blanks (spaces only) taken off the left, the right, or both ends.
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
std::string Trim(const std::string& text);

// Each line followed by CR LF, as every text file the door writes.
std::string JoinLines(const std::vector<std::string>& lines);

// The folder a path names its file in: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path);
