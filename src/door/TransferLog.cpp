// Where the engine's transfer log goes: "dszlog.log" in the node folder, or, when the folder takes no
// new file (a read-only node folder, which the door otherwise supports), a private folder of the
// session's own, so that a download still works there.
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "door/Door.h"

namespace {

struct PrivateFolder {
    std::string path;
    ~PrivateFolder() {
        if (!path.empty()) rmdir(path.c_str());
    }
};
PrivateFolder privateFolder;

// The command lines name the log as one word, so the folder's path must hold no blank.
std::string TemporaryRoot() {
    const char* tmp = getenv("TMPDIR");
    std::string root = tmp && *tmp ? tmp : "/tmp";
    return root.find_first_of(" \t") == std::string::npos ? root : "/tmp";
}

}  // namespace

const std::string& TransferLogName() {
    static std::string name;
    if (!name.empty()) return name;
    name = "dszlog.log";
    if (faccessat(AT_FDCWD, ".", W_OK, AT_EACCESS) == 0) return name;
    std::string pattern = TemporaryRoot() + "/trovander-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
        privateFolder.path = pattern;
        name = pattern + "/dszlog.log";
    }
    return name;
}
