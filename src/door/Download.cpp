// The download path up to the engine's end: the sysop's "sendform.txt", the protocol menu, the last
// confirmation, the refusal for local sessions, and the engine run through the command interpreter.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "base/Monotonic.h"
#include "base/Text.h"
#include "console/LocalScreen.h"
#include "console/SysopWait.h"
#include "door/Door.h"
#include "dos/DosFiles.h"
#include "dos/RunCommand.h"
#include "dos/Spawner.h"
#include "errors/Endings.h"
#include "errors/Notice.h"
#include "serial/SerialPort.h"
#include "session/DoorSession.h"
#include "terminal/CallerKeys.h"
#include "terminal/DiscardInput.h"
#include "terminal/ReadInput.h"
#include "terminal/ShowFile.h"
#include "terminal/ShowText.h"

namespace {

// Protocol letter → what the menu offers, the engine's words between "both" and the file, and the name
// the call history gives it.
struct Protocol {
    char letter;
    const char* menuLine;
    std::vector<const char*> engineWords;
    const char* name;
};
const Protocol kProtocols[] = {
    {'X', "                      Choose [X] for XModem", {"sx"}, "XModem"},
    {'C', "                      Choose [C] for XModem-CRC", {"sx"}, "XModem-CRC"},
    {'Y', "                      Choose [Y] for YModem", {"sb"}, "YModem"},
    {'Z', "                      Choose [Z] for ZModem", {"sz"}, "ZModem"},
    {'M', "                      Choose [M] for Moby-Turbo", {"sz", "-m"}, "Moby-Turbo"},
};

const Protocol* FindProtocol(const std::string& answer) {
    if (answer.size() != 1) return nullptr;
    char letter = UpperChar(answer[0]);
    for (const Protocol& p : kProtocols)
        if (p.letter == letter) return &p;
    return nullptr;
}

// The engine writes the transfer log the door reads, whatever DSZLOG the BBS exported; only the engine
// is told, so that the sysop's shell and other programs see the BBS's own.
std::string EngineLogSetting() {
    char cwd[4096];
    std::string log = TransferLogName();
    if (log[0] != '/' && getcwd(cwd, sizeof cwd)) log = std::string(cwd) + "/" + log;
    return "DSZLOG=" + log;
}

// The engine cannot speak telnet: told that the line does, dsz relays the engine to the connection.
// A value the door itself inherited is overridden, so that it never decides a line that is no telnet.
std::vector<std::string> EngineEnvironment() {
    std::vector<std::string> settings{EngineLogSetting()};
    if (SerialPort::IsTelnet())
        settings.push_back("DSZ_TELNET=1");
    else if (getenv("DSZ_TELNET") != nullptr)
        settings.push_back("DSZ_TELNET=0");
    return settings;
}

// The required file is looked at before the engine is run for it: one that is missing, no file or not
// readable is the sysop's to mend, so the sysop is told (MARLST.ERR and standard error: the file and what
// to do), and the caller's transfer fails as any other does. False then.
bool RequiredFileCanBeSent() {
    FileInHand file("the required file", door.requiredFile);
    try {
        DosFileLength(door.requiredFile);
        return true;
    } catch (const DoorError& e) {
        LogFailure(e.number, "the required file cannot be sent, so the caller's download failed: " +
                                 FailureNotice(e.number));
    }
    return false;
}

// Seconds the engine may run: the minutes the caller has left, at least one.
int EngineTimeBound() { return std::max<int>(session.time.minutesLeft, 1) * 60; }

std::string ProtocolName(char letter) {
    for (const Protocol& p : kProtocols)
        if (p.letter == letter) return p.name;
    return std::string(1, letter);
}

// The engine's run in whole seconds, rounded: from its start on the monotonic clock.
long long EngineSeconds(int64_t startNs) { return (MonotonicNs() - startNs + 500'000'000) / 1'000'000'000; }

}  // namespace

// The required file stays one word however it is written: a configured path is a name, and blanks in it
// do not make more words. No words for a letter that is no protocol.
std::vector<std::string> DszWords(int commPort, char protocolLetter, const std::string& requiredFile) {
    for (const Protocol& p : kProtocols) {
        if (p.letter != protocolLetter) continue;
        std::vector<std::string> words{"dsz", "port", std::to_string(commPort), "handshake", "both"};
        words.insert(words.end(), p.engineWords.begin(), p.engineWords.end());
        words.push_back(requiredFile);
        return words;
    }
    return {};
}

std::string DszCommandLine(int commPort, char protocolLetter, const std::string& requiredFile) {
    std::vector<std::string> words = DszWords(commPort, protocolLetter, requiredFile);
    if (words.empty()) return "";
    // The line as the door writes it has two blanks after "port".
    std::string line = words[0] + " " + words[1] + " ";
    for (size_t i = 2; i < words.size(); ++i) line += " " + words[i];
    return line;
}

Screen DownloadOffer() {
    ClearScreen(Colour::kBlack);
    NewLines(7);
    ShowFile("sendform.txt", {.clearFirst = true, .pauseAtEnd = true});
    door.protocolLetter = ProtocolMenu();
    ClearScreen(Colour::kBlack);
    NewLines(4);
    ShowText("I am ready to send you the file now.", {.foreground = Colour::kCyan, .lineEnd = true, .center = true});
    NewLines(3);
    ShowText("PRESS > B < ", {.foreground = Colour::kWhite, .lineEnd = true, .center = true});
    NewLines(3);
    ShowText("to BEGIN the transfer, or any other key to abort. >> ", {.foreground = Colour::kCyan, .center = true});
    const std::string answer = ReadInput({.maxLength = 1, .timeoutSeconds = 60, .foreground = Colour::kLightBlue, .background = Colour::kLightGrey});
    if (answer == "B" || answer == "b") return Screen::Transfer;
    DropCallerTypeAhead();  // the rest of what aborted is no answer to the main menu
    return Screen::MainMenu;
}

char ProtocolMenu() {
    for (bool again = false;; again = true) {
        ClearScreen(Colour::kBlack);
        NewLines(3);
        ShowText("You have the option of choosing from the five transfer protocols below.",
                 {.foreground = Colour::kYellow, .lineEnd = true, .center = true});
        ShowText("Please insure the protocol you choose here matches the one you",
                 {.foreground = Colour::kYellow, .lineEnd = true, .center = true});
        ShowText("select on your end when the download begins!",
                 {.foreground = Colour::kYellow, .lineEnd = true, .center = true});
        NewLines(4);
        for (const Protocol& p : kProtocols) ShowText(p.menuLine, {.foreground = Colour::kGreen, .lineEnd = true});
        NewLines(3);
        if (again) DropCallerTypeAhead();  // as at the main menu: a burst costs one repaint
        ShowText("              Please enter the letter of your choice now: >> ", {.foreground = Colour::kYellow});
        const std::string choice = ReadInput({.maxLength = 1, .timeoutSeconds = 60, .foreground = Colour::kLightBlue, .background = Colour::kLightGrey});
        if (const Protocol* p = FindProtocol(choice)) return p->letter;
    }
}

Screen TransferRun(char protocolLetter) {
    NewLines(2);
    ShowText("Here it comes. Catch it!",
             {.foreground = Colour::kLightGreen, .blink = true, .lineEnd = true, .center = true});
    if (session.dropFile.connectSpeed == "LOCAL") return LocalRefusal();
    TransferFacts attempt{.protocol = ProtocolName(protocolLetter)};
    if (!RequiredFileCanBeSent()) {
        NoteTransfer(attempt);
        return TransferFailed();
    }
    const std::string& log = TransferLogName();
    RunCommand("if exist " + log + " del " + log);
    ClearScreen(Colour::kBlack);
    const int64_t started = MonotonicNs();
    // An engine that hangs holds the caller's line no longer than the caller's time: it is stopped then,
    // and the transfer counts as failed.
    if (int why = RunProgram(DszWords(session.dropFile.commPort, protocolLetter, door.requiredFile),
                             {.timeoutSeconds = EngineTimeBound(), .environment = EngineEnvironment()}))
        LogFailure(DosError::Number(DosErrorNumber(why)), "dsz could not be started: " + std::string(strerror(why)));
    attempt.seconds = EngineSeconds(started);
    // The caller's receiver may still be sending its protocol's tail (ZModem's last header ends in CR
    // LF), which the next screen would take for the caller's Enter.
    DiscardCallerInput();
    return CheckTransfer(attempt);
}

Screen LocalRefusal() {
    ClearScreen(Colour::kBlack);
    LocalWrite("     You can't run this door locally, since it requires that a file be\r\n");
    LocalWrite("                          sent out over your modem.\r\n");
    LocalRefresh();
    WaitSeconds(2, true);
    return Screen::MainMenu;
}
