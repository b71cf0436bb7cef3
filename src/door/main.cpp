// The trovander program: the door's entry, and the one place the ways out of a session end.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/LocalTerminal.h"
#include "door/Door.h"
#include "serial/SerialPort.h"
#include "session/Endings.h"
#include "session/Notice.h"
#include "session/Session.h"

namespace {

constexpr const char* kUsage = "usage: trovander CONFIGFILE [/N | /%IRQ%] [LOCAL]\n";
constexpr int kUsageExitCode = 2;

}  // namespace

int main(int argc, char** argv) {
    // Asked for help, or started with nothing to go on: the usage, and nothing opened or logged.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        FILE* out = argc < 2 ? stderr : stdout;
        fputs(kUsage, out);
        return kUsageExitCode;
    }
    SetCommandLine(argc, argv);
    SerialPort::InstallLineSignals();
    // A file that would pass the size limit is a full disk to the door (error 61), not a reason to die.
    signal(SIGXFSZ, SIG_IGN);
    int code = 0;
    try {
        try {
            DoorMain();
        } catch (const CarrierLostEvent&) {
            HandleCarrierLoss();
        }
    } catch (const ProgramExit& exit) {
        code = exit.code;
    } catch (const CarrierLostEvent&) {
        code = 0;
    }
    // Whatever way the session ended, the terminals go back as they were found.
    LocalTerminalStop();
    SerialPort::Close();
    WriteNotice();
    return code;
}
