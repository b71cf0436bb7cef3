// CHAIN.TXT, which the door reads and never writes: any bytes read into the session record.
#include "FuzzSupport.h"
#include "dropfiles/DropFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write("CHAIN.TXT", input);
    session.dropFilePath = run.Path("CHAIN.TXT");
    if (fuzz::StepCompletes(ReadChainTxt)) FUZZ_CHECK(session.dropFile.kind == kChainTxt);
    return 0;
}
