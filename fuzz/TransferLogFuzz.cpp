// The transfer log check after a download. Input: the required file's name on the first line, then the
// log as the transfer engine left it, read the way the door reads it. Each line is judged by itself, so
// the verdict cannot depend on the order of the lines or on letter case, and a line naming the required
// file always means failure.
#include <algorithm>
#include <cctype>

#include "FuzzSupport.h"
#include "door/Door.h"
#include "dos/DosFiles.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    const std::string requiredFile = fuzz::TakeLines(input, 1)[0];
    fuzz::Run run(0);
    run.Write("dszlog.log", input);
    std::vector<std::string> lines = ReadTextLines("dszlog.log");
    const bool failed = TransferLogSaysFailed(lines, requiredFile);

    std::vector<std::string> changed(lines.rbegin(), lines.rend());
    FUZZ_CHECK(TransferLogSaysFailed(changed, requiredFile) == failed);
    for (std::string& line : changed) line = Lower(line);
    FUZZ_CHECK(TransferLogSaysFailed(changed, Lower(requiredFile)) == failed);
    changed.push_back(requiredFile);
    FUZZ_CHECK(TransferLogSaysFailed(changed, requiredFile));
    return 0;
}
