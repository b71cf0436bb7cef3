// The door: its four configuration lines, the caller record it read, and its screens. Every screen
// returns the screen that follows it, so a caller who goes round the menus all day does not grow the stack.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "session/CallFacts.h"

struct DoorConfig {
    std::string callerRecordFile;
    std::string requiredFile;
    std::string upgradeValue;
    std::string callerBulletin;
    std::array<std::string, 19> recordLines;  // slots 1 to 19 of the caller record file
    std::string recordTail;                   // lines past the 19th, kept as read (CR LF each)
    char protocolLetter = 'Z';                // the caller's choice for the next transfer
};
extern DoorConfig door;

enum class Screen {
    MainMenu,
    Help,
    Download,
    Transfer,
    Closing,
};

[[noreturn]] void DoorMain();
// The configuration file's last four lines, the door's own (after start-up's), and the file closed.
void ReadDoorConfigLines();
// The caller record file's lines into the door's record; a failure throws DoorError.
void ReadCallerRecord();
void IntroScreen();
Screen MainMenu();
Screen HelpScreen();
[[noreturn]] void ClosingScreen();

// The download path: the offer, the protocol menu, the engine run and the outcome.
Screen DownloadOffer();
char ProtocolMenu();
Screen TransferRun(char protocolLetter);
Screen LocalRefusal();
// The engine's log read: the attempt (its protocol and seconds) completed from it for the call history.
Screen CheckTransfer(TransferFacts attempt);
Screen TransferFailed();
Screen TransferSucceeded();

// The outcome files.
std::string CallerListLine(const std::string& fullName, const std::string& date, const std::string& time);
std::string CallerBulletinText(const std::string& callerList);
void RecordCaller(const std::string& bulletinPath);
bool TransferLogSaysFailed(const std::vector<std::string>& lines, const std::string& requiredFile);

// The engine's transfer log: "dszlog.log", or a file in a private folder when the node folder takes no
// new file. Decided once per session.
const std::string& TransferLogName();

// The engine's command line for a protocol letter: "dsz port  1 handshake both sz FILE".
std::string DszCommandLine(int commPort, char protocolLetter, const std::string& requiredFile);
// The same line's words, as the engine is run with them.
std::vector<std::string> DszWords(int commPort, char protocolLetter, const std::string& requiredFile);
