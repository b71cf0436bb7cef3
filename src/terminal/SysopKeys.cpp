// The sysop's keys on the local keyboard: time and level changes, the printer, page and alarm flags, the
// key help, the local display, the shell, the chat, the throw-out and the PCBoard sysop flags.
#include "base/Keys.h"
#include "console/LocalScreen.h"
#include "terminal/DosShell.h"
#include "terminal/StatusLine.h"
#include "terminal/SysopChat.h"
#include "terminal/SysopKeys.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalState.h"

namespace {

// The help rows show the flag's new state.
void ShowFlag(bool& flag) {
    flag = !flag;
    terminal.statusHelpShown = false;
    ToggleStatusHelp();
}

// Only the PCBoard files have a place for the sysop's "next" and "exit to DOS" wishes.
void SysopFlag(const char* letter) {
    DropFileRecord& caller = Caller();
    if (caller.kind != kPcboardSys && caller.kind != kUsersSys) return;
    caller.sysopFlag = caller.sysopFlag == letter ? " " : letter;
    if (SysopSees()) StatusLine(kStatusWhole);
}

// During a chat the key turns what the chat shows on and off; the display flag stays as it was.
void LocalDisplayToggle() {
    bool& shown = terminal.chatActive ? terminal.chatShown : Caller().localDisplay;
    if (!SysopSees()) {
        shown = true;
        LocalSetWindow(1, 25);
        LocalPutAt(24, 1, BlankRow(), 0x70);
        LocalPutAt(25, 1, BlankRow(), 0x70);
        LocalSetColor(7);
        LocalSetWindow(1, 23);
        LocalSetCursor(1, 1);
        LocalShowCursor(true);
        StatusLine(kStatusWhole);
    } else {
        shown = false;
        LocalSetWindow(1, 25);
        LocalSetColor(7);
        LocalSetCursor(1, 1);
        LocalShowCursor(false);
        LocalClearScreen();
    }
    LocalRefresh();
}

// The chat's Esc ends the chat line's ReadInput call, which returns the ESC; at any other time it does
// nothing.
std::optional<std::string> EndsChat() {
    if (!terminal.chatActive) return std::nullopt;
    return "\x1b";
}

struct SysopKeyEntry {
    PcKey key;
    void (*action)();
    std::optional<std::string> (*endsCall)() = nullptr;  // whether the key ends the ReadInput call, and its text
};

const SysopKeyEntry kSysopKeys[] = {
    {PcKey::kUp, [] { CallerTime().timeAdjust -= 5; StatusLine(kStatusTimes); }},    // 5 minutes more
    {PcKey::kDown, [] { CallerTime().timeAdjust += 5; StatusLine(kStatusTimes); }},  // 5 minutes less
    {PcKey::kLeft, [] { --Caller().securityLevel; StatusLine(kStatusWhole); }},
    {PcKey::kRight, [] { ++Caller().securityLevel; StatusLine(kStatusWhole); }},
    {PcKey::kEsc, [] {}, EndsChat},
    {PcKey::kHome, [] { ToggleStatusHelp(); }},
    {PcKey::kF3, [] { ShowFlag(Caller().printerOn); }},
    {PcKey::kF4, [] { ShowFlag(Caller().pageBell); }},
    {PcKey::kF5, [] { DosShell(); }},
    {PcKey::kF7, [] { ShowFlag(Caller().callerAlarm); }},
    {PcKey::kF8, [] { EndTheSession(Farewell::kShown, SessionEnd::kThrownOut); }},
    {PcKey::kF9, [] { LocalDisplayToggle(); }},
    {PcKey::kF10, [] { if (!terminal.chatActive) SysopChat(); }},
    {PcKey::kAltX, [] { SysopFlag("X"); }},
    {PcKey::kAltN, [] { SysopFlag("N"); }},
};

}  // namespace

std::optional<std::string> SysopKey(PcKey key) {
    for (const SysopKeyEntry& entry : kSysopKeys) {
        if (entry.key != key) continue;
        entry.action();
        return entry.endsCall ? entry.endsCall() : std::nullopt;
    }
    return std::nullopt;
}
