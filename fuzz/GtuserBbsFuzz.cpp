// GTUSER.BBS, which the door reads and never writes: any bytes read into the session record, after the
// port and node that start-up takes from the configuration file for this format.
#include "FuzzSupport.h"
#include "dropfiles/DropFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::Run run(fuzz::MinuteOfDay(input));
    run.Write("GTUSER.BBS", input);
    session.dropFilePath = run.Path("GTUSER.BBS");
    session.dropFile.portName = "1";
    session.dropFile.commPort = session.dropFile.node = 1;
    if (fuzz::StepCompletes(ReadGtUserBbs)) FUZZ_CHECK(session.dropFile.kind == kGtuserBbs);
    return 0;
}
