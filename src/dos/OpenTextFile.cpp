// Text files opened as DOS opens them: the name resolved, regular files only, failures numbered.
#include "dos/OpenTextFile.h"

#include <fcntl.h>

#include <cerrno>

#include "base/WaysOut.h"
#include "dos/DosFiles.h"

namespace {

[[noreturn]] void ThrowReadFailure(int err, const std::string& path) { ThrowDosError(err, path); }

}  // namespace

void OpenTextFile(TextFile& file, const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) throw DoorError{DosError::badFileName};
    file.path = ResolveDosName(name);
    // Regular files only: a pipe or a device in a text file's place is refused without waiting on it.
    int fd = OpenDosFile(file.path, O_RDONLY);
    if (fd < 0) ThrowDosError(errno, file.path);
    ReadTextFileFrom(file, fd, file.path, ThrowReadFailure);
}
