// USERINFO.DAT with the DOOR.SYS beside it (input: DOOR.SYS, separator, USERINFO.DAT): both are read
// in start-up's order, and the DOOR.SYS is written back as the end of the session does; USERINFO.DAT
// itself must come through untouched.
#include "FuzzSupport.h"
#include "dropfiles/DropFileTable.h"
#include "dropfiles/DropFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files = fuzz::SplitFiles(input);
    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write("DOOR.SYS", files[0]);
    if (files.size() > 1) run.Write("USERINFO.DAT", files[1]);
    const std::string userInfo = run.Read("USERINFO.DAT");

    session.dropFilePath = run.Path("USERINFO.DAT");
    bool read = fuzz::Completes([] {
        ReadDoorSysBeside(session.dropFilePath, session.dropFile);
        ReadUserInfo(session.dropFilePath, session.dropFile);
    });
    if (read) {
        FUZZ_CHECK(session.dropFile.kind == kUserinfoDat);
        bool written = fuzz::Completes([] { WriteDoorSysBeside(session.dropFilePath, session.dropFile); });
        if (written) FUZZ_CHECK(fuzz::CrLfLines(run.Read("DOOR.SYS"), 52));
    }
    FUZZ_CHECK(run.Read("USERINFO.DAT") == userInfo);
    return 0;
}
