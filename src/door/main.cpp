// The trovander program: the door's entry, and the one place the ways out of a session end.
#include <csignal>

#include "console/LocalTerminal.h"
#include "door/Door.h"
#include "serial/SerialPort.h"
#include "session/Endings.h"
#include "session/Session.h"

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    SerialPort::InstallLineSignals();
    // A file that would pass the size limit is a full disk to the door (error 61), not a reason to die.
    signal(SIGXFSZ, SIG_IGN);
    int code = 0;
    try {
        try {
            DoorMain();
        } catch (const CarrierLost&) {
            HandleCarrierLoss();
        }
    } catch (const ProgramExit& exit) {
        code = exit.code;
    } catch (const CarrierLost&) {
        code = 0;
    }
    // Whatever way the session ended, the terminals go back as they were found.
    LocalTerminalStop();
    SerialPort::Close();
    return code;
}
