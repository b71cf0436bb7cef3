// TRIBBS.SYS: any bytes read into the session record and, where the reader accepts them, written back as
// the end of a session does: always the format's 18 lines, each ended by CR LF.
#include "FuzzSupport.h"
#include "dropfiles/DropFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write("TRIBBS.SYS", input);
    session.dropFilePath = run.Path("TRIBBS.SYS");
    if (!fuzz::StepCompletes(ReadTribbsSys)) return 0;
    FUZZ_CHECK(session.dropFile.kind == kTribbsSys);
    if (fuzz::StepCompletes(WriteTribbsSys)) FUZZ_CHECK(fuzz::CrLfLines(run.Read("TRIBBS.SYS"), 18));
    return 0;
}
