// DOOR.SYS as the BBS hands it over: any bytes are read into the session record and, where the reader
// accepts them, written back as the end of a session does.
#include "FuzzSupport.h"
#include "dropfiles/DropFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write("DOOR.SYS", input);
    session.dropFilePath = run.Path("DOOR.SYS");
    if (!fuzz::StepCompletes(ReadDoorSys)) return 0;
    FUZZ_CHECK(session.dropFile.kind == kDoorSys);
    if (fuzz::StepCompletes(WriteDoorSys)) FUZZ_CHECK(fuzz::CrLfLines(run.Read("DOOR.SYS"), 52));
    return 0;
}
