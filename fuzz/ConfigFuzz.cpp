// Start-up from the command line and the configuration file, as the BBS starts the door. Input: the
// command line, the values of IRQ, PCBDRIVE and PCBDIR (one line each), then the configuration file and,
// after a separator, a DOOR.SYS that a configuration may name. The caller's line is always found hung up,
// so a start-up that gets that far ends in the carrier-lost event.
#include "FuzzSupport.h"
#include "dos/DosFiles.h"
#include "dropfiles/TextFields.h"
#include "session/CommandLine.h"
#include "session/ConfigFile.h"
#include "session/StartSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    const int minute = fuzz::MinuteOfDay(input);
    std::vector<std::string> header = fuzz::TakeLines(input, 4);
    std::vector<std::string> files = fuzz::SplitFiles(input);
    files.resize(2);
    const std::string& commandLine = header[0];
    if (commandLine.find('\0') != std::string::npos) return 0;  // no program argument can hold one
    setenv("IRQ", header[1].c_str(), 1);
    setenv("PCBDRIVE", header[2].c_str(), 1);
    setenv("PCBDIR", header[3].c_str(), 1);
    // An IRQ value too large for its number stops the parse, and with it start-up, before any file is read.
    std::string configPath;
    fuzz::Completes([&] { configPath = ParseCommandLine(commandLine).configPath; });
    std::string dropPath = ExpandDropFilePath(LineOrEmpty(SplitLines(files[0]), 1));
    if (!fuzz::StaysInside(configPath) || !fuzz::StaysInside(dropPath)) return 0;

    fuzz::Run run(minute);
    run.Write("TROVANDER.CFG", files[0]);
    run.Write("DOOR.SYS", files[1]);
    std::vector<char> argument(commandLine.begin(), commandLine.end());
    argument.push_back('\0');
    char program[] = "trovander";
    char* argv[] = {program, argument.data(), nullptr};
    SetCommandLine(2, argv);
    session.programName = "Trovander";
    try {
        fuzz::Completes([] {
            StartSession();
            // The door's own four lines follow the framework's.
            if (!ParsedCommandLine().local)
                for (int i = 0; i < 4; ++i) ReadConfigLine();
            CloseConfig();
        });
    } catch (const CarrierLostEvent&) {
    }
    FUZZ_CHECK(LocalScreenNow().row >= 1 && LocalScreenNow().row <= 25 && LocalScreenNow().column >= 1 && LocalScreenNow().column <= 80);
    return 0;
}
