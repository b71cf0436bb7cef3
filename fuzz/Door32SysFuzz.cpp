// DOOR32.SYS: any bytes read into the session record; the file is never written back, so it must come
// out of the read as it went in.
#include "FuzzSupport.h"
#include "dropfiles/DropFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write("DOOR32.SYS", input);
    session.dropFilePath = run.Path("DOOR32.SYS");
    if (fuzz::StepCompletes(ReadDoor32Sys)) {
        FUZZ_CHECK(session.dropFile.kind == kDoor32Sys);
        FUZZ_CHECK(session.dropFile.node >= 1);
    }
    FUZZ_CHECK(run.Read("DOOR32.SYS") == input);
    return 0;
}
