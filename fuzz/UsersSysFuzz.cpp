// USERS.SYS with the PCBOARD.SYS beside it and the PCBoard files behind that (input: USERS.SYS,
// PCBOARD.SYS, PCBOARD.DAT and the user file its line 29 names, with separators between): read, and
// both records written back in place as the end of a session does, each writer changing only its own
// bytes; PCBOARD.DAT and the user file are never written.
#include "FuzzSupport.h"
#include "dos/DosFiles.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files = fuzz::SplitFiles(input);
    files.resize(4);
    const std::string userFile = LineOrEmpty(SplitLines(files[2]), 29);
    if (!fuzz::StaysInside(userFile)) return 0;

    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write("USERS.SYS", files[0]);
    run.Write("PCBOARD.SYS", files[1]);
    run.Write("PCBOARD.DAT", files[2]);
    run.Write(userFile, files[3]);
    // Line 29 may name one of the other files; what counts is what lies on disk now.
    const std::string usersSys = run.Read("USERS.SYS"), record = run.Read("PCBOARD.SYS");
    const std::string pcboardDat = run.Read("PCBOARD.DAT"), users = run.Read(userFile);
    const bool separateUserFile = !run.SameFile(userFile, "USERS.SYS") && !run.SameFile(userFile, "PCBOARD.SYS");

    session.dropFilePath = run.Path("USERS.SYS");
    if (fuzz::StepCompletes(ReadUsersSys)) {
        FUZZ_CHECK(session.dropFile.kind == kUsersSys);
        if (fuzz::StepCompletes(WriteUsersSys)) {
            FUZZ_CHECK(fuzz::KeptOutside(record, run.Read("PCBOARD.SYS"),
                                         {{0, 9}, {11, 13}, {54, 56}, {63, 65}, {109, 111}}));
            // A USERS.SYS shorter than its record grows to it; a whole one keeps its length.
            if (usersSys.size() >= 258)
                FUZZ_CHECK(fuzz::KeptOutside(usersSys, run.Read("USERS.SYS"),
                                             {{39, 40}, {134, 140}, {141, 142}, {145, 147}, {149, 158}, {220, 222},
                                              {226, 237}, {250, 258}}));
        }
    }
    FUZZ_CHECK(run.Read("PCBOARD.DAT") == pcboardDat);
    if (separateUserFile) FUZZ_CHECK(run.Read(userFile) == users);
    return 0;
}
