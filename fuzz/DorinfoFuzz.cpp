// DORINFOx.DEF: any bytes read and written back. The node digit of the file name is spread over the
// inputs by their length, so that the plain DORINFO.DEF and odd node characters are read as well.
#include "FuzzSupport.h"
#include "dropfiles/DropFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    static const char* const kNames[] = {"DORINFO1.DEF", "DORINFO2.DEF", "DORINFO9.DEF", "DORINFO0.DEF",
                                         "DORINFO.DEF",  "DORINFOA.DEF", "DORINFO5.DEF"};
    const std::string name = kNames[size % (sizeof kNames / sizeof kNames[0])];
    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write(name, input);
    session.dropFilePath = run.Path(name);
    if (!fuzz::StepCompletes(ReadDorinfo)) return 0;
    FUZZ_CHECK(session.dropFile.kind == kDorinfoDef);
    FUZZ_CHECK(session.dropFile.node >= 1);
    if (fuzz::StepCompletes(WriteDorinfo)) {
        std::string written = run.Read(name);
        FUZZ_CHECK(fuzz::CrLfLines(written, 12) || fuzz::CrLfLines(written, 13));
    }
    return 0;
}
