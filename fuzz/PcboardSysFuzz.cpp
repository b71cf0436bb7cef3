// PCBOARD.SYS with the PCBoard files it leads to (input: PCBOARD.SYS, separator, PCBOARD.DAT,
// separator, the user file that PCBOARD.DAT's line 29 names): read, and written back in place as the
// end of a session does. The writer may change only its own bytes of the 128-byte record, and the two
// PCBoard files are never written.
#include "FuzzSupport.h"
#include "dos/DosFiles.h"
#include "dropfiles/DropFiles.h"
#include "dropfiles/TextFields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files = fuzz::SplitFiles(input);
    files.resize(3);
    const std::string userFile = LineOrEmpty(SplitLines(files[1]), 29);
    if (!fuzz::StaysInside(userFile)) return 0;

    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write("PCBOARD.SYS", files[0]);
    run.Write("PCBOARD.DAT", files[1]);
    run.Write(userFile, files[2]);
    // Line 29 may name one of the other two files; what counts is what lies on disk now.
    const std::string record = run.Read("PCBOARD.SYS"), pcboardDat = run.Read("PCBOARD.DAT");
    const std::string users = run.Read(userFile);
    const bool separateUserFile = !run.SameFile(userFile, "PCBOARD.SYS");

    session.dropFilePath = run.Path("PCBOARD.SYS");
    if (fuzz::StepCompletes(ReadPcboardSys)) {
        FUZZ_CHECK(session.dropFile.kind == kPcboardSys);
        if (fuzz::StepCompletes(WritePcboardSys))
            FUZZ_CHECK(fuzz::KeptOutside(record, run.Read("PCBOARD.SYS"),
                                         {{0, 9}, {11, 13}, {54, 56}, {63, 65}, {80, 84}, {109, 111}}));
    }
    FUZZ_CHECK(run.Read("PCBOARD.DAT") == pcboardDat);
    if (separateUserFile) FUZZ_CHECK(run.Read(userFile) == users);
    return 0;
}
