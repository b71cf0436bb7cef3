// A scratch folder that is the current directory for the life of the object, with small file helpers
// for the tests of the DOS stand-ins.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct TempFolder {
    std::string path;
    std::filesystem::path previous = std::filesystem::current_path();

    TempFolder() {
        char name[] = "/tmp/trovander-test-XXXXXX";
        path = mkdtemp(name);
        chmod(path.c_str(), 0755);  // tests that drop to an unprivileged user still reach it
        std::filesystem::current_path(path);
    }
    ~TempFolder() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool PathExists(const std::string& name) {
    struct stat st {};
    return lstat(name.c_str(), &st) == 0;
}
