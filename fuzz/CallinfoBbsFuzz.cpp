// CALLINFO.BBS: any bytes read into the session record and, where the reader accepts them, written back as
// the end of a session does: always the format's 36 lines, each ended by CR LF.
#include "FuzzSupport.h"
#include "dropfiles/DropFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write("CALLINFO.BBS", input);
    session.dropFilePath = run.Path("CALLINFO.BBS");
    if (!fuzz::StepCompletes(ReadCallinfoBbs)) return 0;
    FUZZ_CHECK(session.dropFile.kind == kCallinfoBbs);
    if (fuzz::StepCompletes(WriteCallinfoBbs)) FUZZ_CHECK(fuzz::CrLfLines(run.Read("CALLINFO.BBS"), 36));
    return 0;
}
