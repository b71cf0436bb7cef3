// SFDOORS.DAT: any bytes read into the session record and, where the reader accepts them, written back as
// the end of a session does: always the format's 32 lines, each ended by CR LF.
#include "FuzzSupport.h"
#include "dropfiles/DropFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write("SFDOORS.DAT", input);
    session.dropFilePath = run.Path("SFDOORS.DAT");
    if (!fuzz::StepCompletes(ReadSfdoorsDat)) return 0;
    FUZZ_CHECK(session.dropFile.kind == kSfdoorsDat);
    if (fuzz::StepCompletes(WriteSfdoorsDat)) FUZZ_CHECK(fuzz::CrLfLines(run.Read("SFDOORS.DAT"), 32));
    return 0;
}
