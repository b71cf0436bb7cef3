// The sysop's keys on the local keyboard: time and level changes, the printer, page and alarm flags, the
// key help, the local display, the shell, the chat, the throw-out and the PCBoard sysop flags.
#include "base/Keys.h"
#include "console/LocalScreen.h"
#include "session/DoorSession.h"
#include "session/EndSession.h"
#include "terminal/DosShell.h"
#include "terminal/StatusLine.h"
#include "terminal/SysopChat.h"
#include "terminal/SysopKeys.h"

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
    PcKey key;
    bool (*action)();  // true: the key ends the ReadInput call
};

const SysopKeyEntry kSysopKeys[] = {
    {PcKey::kUp, [] { session.dropFile.timeAdjust -= 5; StatusLine(kStatusTimes); return false; }},     // 5 minutes more
    {PcKey::kDown, [] { session.dropFile.timeAdjust += 5; StatusLine(kStatusTimes); return false; }},   // 5 minutes less
    {PcKey::kLeft, [] { --session.dropFile.securityLevel; StatusLine(kStatusWhole); return false; }},
    {PcKey::kRight, [] { ++session.dropFile.securityLevel; StatusLine(kStatusWhole); return false; }},
    {PcKey::kEsc, [] {                                                           // ends a chat
         if (session.chatActive != 1) return false;
         session.inputText = "\x1b";
         return true;
     }},
    {PcKey::kHome, [] { ToggleStatusHelp(); return false; }},
    {PcKey::kF3, [] { ShowFlag(session.dropFile.printerOn); return false; }},
    {PcKey::kF4, [] { ShowFlag(session.dropFile.pageBell); return false; }},
    {PcKey::kF5, [] { DosShell(); return false; }},
    {PcKey::kF7, [] { ShowFlag(session.dropFile.callerAlarm); return false; }},
    {PcKey::kF8, []() -> bool { EndSession(Farewell::kShown); }},
    {PcKey::kF9, [] { LocalDisplayToggle(); return false; }},
    {PcKey::kF10, [] { if (session.chatActive == 0) SysopChat(); return false; }},
    {PcKey::kAltX, [] { SysopFlag("X"); return false; }},
    {PcKey::kAltN, [] { SysopFlag("N"); return false; }},
};

}  // namespace

bool SysopKey(PcKey key) {
    for (const SysopKeyEntry& entry : kSysopKeys)
        if (entry.key == key) return entry.action();
    return false;
}
