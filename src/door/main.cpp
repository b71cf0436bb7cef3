// The trovander program: the door's entry, and the one place the ways out of a session end; and
// `trovander --attach`, the sysop's console brought to a running session.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/AttachClient.h"
#include "console/ConsoleSocket.h"
#include "console/LocalTerminal.h"
#include "door/Door.h"
#include "serial/SerialPort.h"
#include "session/DoorSession.h"
#include "session/Endings.h"
#include "session/Notice.h"
#include "session/Session.h"

namespace {

constexpr const char* kUsage =
    "usage: trovander CONFIGFILE [/N | /%IRQ%] [LOCAL] [CP437 | UTF8]\n"
    "       trovander --attach [NODEFOLDER]\n";
constexpr int kUsageExitCode = 2;

// The line an attached console returns with.
std::string HowItEnded(int code, bool carrierLost) {
    std::string node = "the session on node " + std::to_string(session.node) + " has ended";
    if (carrierLost) return node + ": the caller's carrier was lost";
    if (code != 0) return node + " after an error (logged in MARLST.ERR)";
    return node;
}

}  // namespace

int main(int argc, char** argv) {
    // Asked for help, or started with nothing to go on: the usage, and nothing opened or logged.
    bool attach = argc >= 2 && std::strcmp(argv[1], "--attach") == 0;
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || (attach && argc > 3)) {
        FILE* out = argc < 2 || attach ? stderr : stdout;
        fputs(kUsage, out);
        return kUsageExitCode;
    }
    if (attach) return AttachConsole(argc == 3 ? argv[2] : ".");
    SetCommandLine(argc, argv);
    SerialPort::InstallLineSignals();
    // A file that would pass the size limit is a full disk to the door (error 61), not a reason to die.
    signal(SIGXFSZ, SIG_IGN);
    int code = 0;
    bool carrierLost = false;
    try {
        try {
            DoorMain();
        } catch (const CarrierLostEvent&) {
            carrierLost = true;
            HandleCarrierLoss();
        }
    } catch (const ProgramExit& exit) {
        code = exit.code;
    } catch (const CarrierLostEvent&) {
        carrierLost = true;
        code = 0;
    }
    // Whatever way the session ended, the terminals go back as they were found.
    LocalTerminalStop();
    WithdrawConsole(HowItEnded(code, carrierLost));
    WriteNotice();  // while the line is still known, so that nothing of it goes down the line
    SerialPort::Close();
    return code;
}
