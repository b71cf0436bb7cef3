// The trovander program: the door's entry, and the one place the ways out of a session end; and its
// long options (`--help`, `--check`: a node's set-up looked at, `--attach`: the sysop's console brought
// to a running session, `--who`: the sessions running in node folders).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/AttachClient.h"
#include "console/ConsoleSocket.h"
#include "console/LocalTerminal.h"
#include "console/WhoClient.h"
#include "door/Check.h"
#include "door/Door.h"
#include "errors/Endings.h"
#include "errors/Notice.h"
#include "serial/SerialPort.h"
#include "session/CallFacts.h"
#include "session/CommandLine.h"
#include "session/DoorSession.h"
#include "session/EndSession.h"

namespace {

constexpr int kUsageExitCode = 2;

// A word of trovander's own in the configuration file's place: one row per option, with its usage line
// (the words after "trovander"; none for --help) and what it runs, given the words that follow it. A
// configuration file whose name starts with "--" is named as "./--name".
struct LongOption {
    const char* word;
    const char* usage;
    int (*run)(int count, char** words);
};

int Help(int count, char** words);
int Check(int count, char** words);
int Attach(int count, char** words);
int Who(int count, char** words);

constexpr LongOption kLongOptions[] = {
    {"--help", nullptr, Help},
    {"--check", "--check CONFIGFILE [/N]", Check},
    {"--attach", "--attach [NODEFOLDER]", Attach},
    {"--who", "--who [NODEFOLDER ...]", Who},
};

std::string Usage() {
    std::string text = "usage: trovander CONFIGFILE [/N | /%IRQ%] [LOCAL] [CP437 | UTF8]\n";
    for (const LongOption& option : kLongOptions)
        if (option.usage) text += std::string("       trovander ") + option.usage + "\n";
    return text;
}

// Started wrong: what was wrong, when there is more to say than the usage, and the usage.
int UsageError(const std::string& why = "") {
    if (!why.empty()) fputs(("trovander: " + why + "\n").c_str(), stderr);
    fputs(Usage().c_str(), stderr);
    return kUsageExitCode;
}

// Asked for: the usage on standard output, and nothing opened or logged.
int Help(int, char**) {
    fputs(Usage().c_str(), stdout);
    return kUsageExitCode;
}

// The configuration file and, as the BBS would give it, the interrupt word; nothing else.
int Check(int count, char** words) {
    if (count < 1 || count > 2 || (count == 2 && words[1][0] != '/')) return UsageError();
    return CheckNode(count == 2 ? std::string(words[0]) + " " + words[1] : std::string(words[0]));
}

int Attach(int count, char** words) {
    if (count > 1) return UsageError();
    return AttachConsole(count == 1 ? words[0] : ".");
}

int Who(int count, char** words) { return ListSessions({words, words + count}); }

int RunLongOption(const char* word, int count, char** words) {
    for (const LongOption& option : kLongOptions)
        if (std::strcmp(word, option.word) == 0) return option.run(count, words);
    return UsageError(std::string("unknown option ") + word + " (a configuration file of that name is given as ./" +
                      word + ")");
}

// The line an attached console returns with.
std::string HowItEnded(int code, bool carrierLost) {
    std::string node = "the session on node " + std::to_string(session.dropFile.node) + " has ended";
    if (carrierLost) return node + ": the caller's carrier was lost";
    if (code != 0) return node + " after an error (logged in MARLST.ERR)";
    return node;
}

}  // namespace

int main(int argc, char** argv) {
    // Started with nothing to go on, or with an option: nothing of a session is opened or logged.
    if (argc < 2) return UsageError();
    if (std::strncmp(argv[1], "--", 2) == 0) return RunLongOption(argv[1], argc - 2, argv + 2);
    SetCommandLine(argc, argv);
    SetNoticeTerminals({
        .localSession = [] { return ParsedCommandLine().local; },
        .lineIsDevice = [] { return SerialPort::IsDevice(session.dropFile.commPort); },
    });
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
    LogCallHistory(code, carrierLost);
    SerialPort::Close();
    return code;
}
