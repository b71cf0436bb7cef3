// The sysop's keys on the local keyboard: time and level changes, the printer, page and alarm flags, the
// key help, the local display, the shell, the chat, the throw-out and the PCBoard sysop flags.
#include "console/LocalScreen.h"
#include "session/DoorSession.h"
#include "session/EndSession.h"
#include "terminal/Chat.h"
#include "terminal/Terminal.h"

namespace {

// The help rows show the flag's new state.
void ShowFlag(bool& flag) {
    flag = !flag;
    session.statusHelpShown = 0;
    ToggleStatusHelp();
}

// Only the PCBoard files have a place for the sysop's "next" and "exit to DOS" wishes.
void SysopFlag(const char* letter) {
    if (session.dropFile.kind != kPcboardSys && session.dropFile.kind != kUsersSys) return;
    session.dropFile.sysopFlag = session.dropFile.sysopFlag == letter ? " " : letter;
    if (SysopSees()) StatusLine(kStatusWhole);
}

void LocalDisplayToggle() {
    if (!SysopSees()) {
        session.dropFile.localDisplay = true;
        LocalSetWindow(1, 25);
        LocalPutAt(24, 1, BlankRow(), 0x70);
        LocalPutAt(25, 1, BlankRow(), 0x70);
        LocalSetColor(7);
        LocalSetWindow(1, 23);
        LocalSetCursor(1, 1);
        LocalShowCursor(true);
        StatusLine(kStatusWhole);
    } else {
        session.dropFile.localDisplay = false;
        LocalSetWindow(1, 25);
        LocalSetColor(7);
        LocalSetCursor(1, 1);
        LocalShowCursor(false);
        LocalClearScreen();
    }
    LocalRefresh();
}

struct SysopKeyEntry {
    uint16_t code;
    bool (*action)();  // true: the key ends the ReadInput call
};

const SysopKeyEntry kSysopKeys[] = {
    {18432, [] { session.dropFile.timeAdjust -= 5; StatusLine(kStatusTimes); return false; }},       // Up: 5 minutes more
    {20480, [] { session.dropFile.timeAdjust += 5; StatusLine(kStatusTimes); return false; }},       // Down: 5 minutes less
    {19200, [] { --session.dropFile.securityLevel; StatusLine(kStatusWhole); return false; }},       // Left
    {19712, [] { ++session.dropFile.securityLevel; StatusLine(kStatusWhole); return false; }},       // Right
    {27, [] {                                                                    // Esc ends a chat
         if (session.chatActive != 1) return false;
         session.inputText = "\x1b";
         return true;
     }},
    {18176, [] { ToggleStatusHelp(); return false; }},                           // Home
    {15616, [] { ShowFlag(session.dropFile.printerOn); return false; }},         // F3
    {15872, [] { ShowFlag(session.dropFile.pageBell); return false; }},          // F4
    {16128, [] { DosShell(); return false; }},                                   // F5
    {16640, [] { ShowFlag(session.dropFile.callerAlarm); return false; }},       // F7
    {16896, []() -> bool { EndSession("Y"); }},                                  // F8
    {17152, [] { LocalDisplayToggle(); return false; }},                         // F9
    {17408, [] { if (session.chatActive == 0) SysopChat(); return false; }},     // F10
    {11520, [] { SysopFlag("X"); return false; }},                               // Alt-X
    {12544, [] { SysopFlag("N"); return false; }},                               // Alt-N
};

}  // namespace

bool SysopKey(uint16_t code) {
    for (const SysopKeyEntry& key : kSysopKeys)
        if (key.code == code) return key.action();
    return false;
}
