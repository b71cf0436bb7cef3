// The command interpreter: a command line split into words, the few DOS built-ins the door uses, and
// anything else handed to the spawner as a program and its arguments.
#include "base/Text.h"
#include "dos/RunCommand.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dos/DosFiles.h"
#include "dos/Spawner.h"
#include "base/WaysOut.h"

namespace {

struct Word {
    std::string text;
    size_t offset;  // where it starts in the line, for the rest of an "if"
};

std::vector<Word> SplitWords(const std::string& line) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back({line.substr(start, i - start), start});
    }
    return words;
}

// A malformed built-in does nothing: the door's own lines are fixed, and the sysop's screen is the
// door's while a built-in runs, so there is nowhere to show DOS's "Syntax error".
void RunIf(const std::string& line, const std::vector<Word>& words, int timeoutSeconds) {
    size_t i = 1;
    bool negate = i < words.size() && Upper(words[i].text) == "NOT";
    if (negate) ++i;
    if (i + 1 >= words.size() || Upper(words[i].text) != "EXIST") {
        return;
    }
    bool exists = DosFileExists(words[i + 1].text);
    if (exists != negate && i + 2 < words.size()) RunCommand(line.substr(words[i + 2].offset), timeoutSeconds);
}

void RunCopy(const std::string&, const std::vector<Word>& words, int) {
    if (words.size() != 3) {
        return;
    }
    // DOS copy says "File not found" for a missing source, whatever part of its path is missing.
    std::string source = ResolveDosName(words[1].text);
    if (!DosFileExists(source)) throw DoorError{DosError::fileNotFound};
    std::string bytes = ReadWholeFile(source);
    std::string target = ResolveDosName(words[2].text);
    struct stat st {};
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        target += "/" + source.substr(source.find_last_of('/') + 1);
    RewriteFile(target, bytes);
}

void RunDel(const std::string&, const std::vector<Word>& words, int) {
    if (words.size() != 2) {
        return;
    }
    std::string path = ResolveDosName(words[1].text);
    if (unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) ThrowDosError(errno, path);
}

struct BuiltIn {
    const char* keyword;
    void (*run)(const std::string& line, const std::vector<Word>& words, int timeoutSeconds);
};

constexpr BuiltIn kBuiltIns[] = {
    {"IF", RunIf},
    {"COPY", RunCopy},
    {"DEL", RunDel},
    {"ERASE", RunDel},
};

}  // namespace

void RunCommand(const std::string& line) { RunCommand(line, 0); }

void RunCommand(const std::string& line, int timeoutSeconds) {
    // No argument can hold a zero byte; such a line would run something other than it says.
    if (line.find('\0') != std::string::npos) return;
    std::vector<Word> words = SplitWords(line);
    if (words.empty()) {
        RunShell(timeoutSeconds);
        return;
    }
    std::string keyword = Upper(words[0].text);
    for (const BuiltIn& b : kBuiltIns)
        if (keyword == b.keyword) {
            b.run(line, words, timeoutSeconds);
            return;
        }
    std::vector<std::string> program;
    for (const Word& w : words) program.push_back(w.text);
    RunProgram(program, {.timeoutSeconds = timeoutSeconds});
}
