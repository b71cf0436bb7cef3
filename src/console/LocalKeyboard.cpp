// The local keyboard: ncurses key codes to DOS key texts (the tables below), Esc and a letter together
// read as Alt with that letter, and the one key read ahead to tell them apart.
#include "console/LocalKeyboard.h"

#include <signal.h>

#include <cstdint>
#include <deque>

#include "base/Cp437.h"
#include "base/Keys.h"
#include "console/LocalTerminalParts.h"
#include "base/Monotonic.h"

namespace {

struct KeyEvent {
    int key;
    bool functionKey;
};

struct Keyboard {
    std::deque<std::string> pushed;
    std::deque<KeyEvent> lookahead;
    // The terminal reader's last read found nothing, so its own buffer is empty and a poll of the
    // descriptor sees every key there is.
    bool drained = false;
    // When the input wait's poll last found the descriptor quiet: for a millisecond after it, reads take
    // that as their own look (a key that came since is read at the next wait, which finds it at once).
    int64_t quietAtNs = 0;
};

Keyboard keyboard;

constexpr int64_t kQuietLookNs = 1000000;

// A resize is a key the terminal reader makes up at its next read, from a flag its own SIGWINCH handler
// sets: a poll of the descriptor cannot see it. The door's handler goes before the reader's and notes
// the signal, so that the next read is made.
struct sigaction readersWinch {};
bool watchingResizes = false;
volatile sig_atomic_t resizeSignalled = 0;

void OnResizeSignal(int sig, siginfo_t* info, void* context) {
    resizeSignalled = 1;
    if (readersWinch.sa_flags & SA_SIGINFO) {
        if (readersWinch.sa_sigaction != nullptr) readersWinch.sa_sigaction(sig, info, context);
    } else if (readersWinch.sa_handler != SIG_DFL && readersWinch.sa_handler != SIG_IGN &&
               readersWinch.sa_handler != nullptr) {
        readersWinch.sa_handler(sig);
    }
}

void WatchResizes() {
    if (watchingResizes || sigaction(SIGWINCH, nullptr, &readersWinch) != 0) return;
    struct sigaction ours {};
    ours.sa_sigaction = OnResizeSignal;
    ours.sa_mask = readersWinch.sa_mask;
    ours.sa_flags = readersWinch.sa_flags | SA_SIGINFO;
    watchingResizes = sigaction(SIGWINCH, &ours, nullptr) == 0;
}

// Nothing can be waiting for a read: the reader holds nothing, no resize has been signalled since its
// last read, and the wait has just found the terminal quiet.
bool SurelyQuiet() {
    return keyboard.drained && resizeSignalled == 0 && keyboard.quietAtNs != 0 &&
           MonotonicNs() - keyboard.quietAtNs < kQuietLookNs;
}

bool NextEvent(KeyEvent& event) {
    if (!keyboard.lookahead.empty()) {
        event = keyboard.lookahead.front();
        keyboard.lookahead.pop_front();
        return true;
    }
    if (!LocalTerminalReadable()) return false;
    if (SurelyQuiet()) return false;
    keyboard.quietAtNs = 0;
    resizeSignalled = 0;
    wint_t ch = 0;
    int got = wget_wch(stdscr, &ch);
    keyboard.drained = got == ERR;
    if (got == ERR) return false;
    event = KeyEvent{int(ch), got == KEY_CODE_YES};
    return true;
}

struct FunctionKey {
    int key;
    PcKey pcKey;
};

constexpr FunctionKey kFunctionKeys[] = {
    {KEY_F(1), PcKey::kF1},         {KEY_F(2), PcKey::kF2},         {KEY_F(3), PcKey::kF3},
    {KEY_F(4), PcKey::kF4},         {KEY_F(5), PcKey::kF5},         {KEY_F(6), PcKey::kF6},
    {KEY_F(7), PcKey::kF7},         {KEY_F(8), PcKey::kF8},         {KEY_F(9), PcKey::kF9},
    {KEY_F(10), PcKey::kF10},       {KEY_F(11), PcKey::kF11},       {KEY_F(12), PcKey::kF12},
    {KEY_HOME, PcKey::kHome},       {KEY_A1, PcKey::kHome},         {KEY_UP, PcKey::kUp},
    {KEY_PPAGE, PcKey::kPageUp},    {KEY_A3, PcKey::kPageUp},       {KEY_LEFT, PcKey::kLeft},
    {KEY_B2, PcKey::kKeypadCentre}, {KEY_RIGHT, PcKey::kRight},     {KEY_END, PcKey::kEnd},
    {KEY_C1, PcKey::kEnd},          {KEY_DOWN, PcKey::kDown},       {KEY_NPAGE, PcKey::kPageDown},
    {KEY_C3, PcKey::kPageDown},     {KEY_IC, PcKey::kInsert},       {KEY_DC, PcKey::kDelete},
};

// Terminals send the cursor keys in two forms: "application" (ESC O A), which the terminal description
// usually names and the keypad mode asks for, and "normal" (ESC [ A), which they send before that mode
// reaches them (at the start, and again after a shell) or when they ignore it. Both forms are keys.
struct KeySequence {
    const char* sequence;
    int key;
};
constexpr KeySequence kCursorKeyForms[] = {
    {"\033[A", KEY_UP},   {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
    {"\033[H", KEY_HOME}, {"\033[F", KEY_END},  {"\033OA", KEY_UP},    {"\033OB", KEY_DOWN},
    {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT}, {"\033OH", KEY_HOME},  {"\033OF", KEY_END},
};

// The PC keyboard's scan codes of the letter keys, which Alt reports.
constexpr char kAltLetters[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
constexpr int kFirstAltScan = 16;

// The key text of Alt with a letter; "" for anything else.
std::string AltKeyText(int ch) {
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch < 'a' || ch > 'z') return "";
    for (int i = 0; i < int(sizeof kAltLetters); ++i)
        if (kAltLetters[i] == ch) return KeyText(ExtendedKey(uint8_t(kFirstAltScan + i)));
    return "";
}

}  // namespace

void KeyboardStart() {
    WatchResizes();
    keyboard.drained = false;
    keyboard.quietAtNs = 0;
    for (const KeySequence& k : kCursorKeyForms)
        if (key_defined(k.sequence) == 0) define_key(k.sequence, k.key);
}

void ForgetLookahead() {
    keyboard.lookahead.clear();
    keyboard.drained = false;
    keyboard.quietAtNs = 0;
}

std::string DosKeyText(int key, bool functionKey, bool afterEsc) {
    if (functionKey) {
        if (afterEsc) return "";
        if (key == KEY_ENTER) return "\r";
        if (key == KEY_BACKSPACE) return "\b";
        for (const FunctionKey& f : kFunctionKeys)
            if (f.key == key) return KeyText(f.pcKey);
        return "";
    }
    if (afterEsc) return AltKeyText(key);
    // A terminal that sets the high bit for Alt sends Alt-X and Alt-N as these Latin-1 letters.
    if (key == 0xF8 || key == 0xD8) return KeyText(PcKey::kAltX);
    if (key == 0xEE || key == 0xCE) return KeyText(PcKey::kAltN);
    if (key == '\r' || key == '\n') return "\r";
    if (key == 127 || key == 8) return "\b";
    if (key <= 0) return "";
    if (key < 128) return std::string(1, char(key));
    int byte = UnicodeToCp437(char32_t(key));
    if (byte < 0) return "";
    return std::string(1, char(byte));
}

constexpr int kDetachKey = 0x1d;  // Ctrl-]

std::string ReadLocalKey() {
    if (!keyboard.pushed.empty()) {
        std::string key = std::move(keyboard.pushed.front());
        keyboard.pushed.pop_front();
        return key;
    }
    KeyEvent event{};
    while (NextEvent(event)) {
        if (event.functionKey && event.key == KEY_RESIZE) {
            RedrawAfterResize();
            continue;
        }
        if (!event.functionKey && event.key == 27) {
            // Esc and a letter arriving together is how terminals send Alt with that letter.
            KeyEvent next{};
            if (NextEvent(next)) {
                std::string alt = DosKeyText(next.key, next.functionKey, true);
                if (!alt.empty()) return alt;
                keyboard.lookahead.push_front(next);
            }
            return "\x1b";
        }
        // Ctrl-] gives an attached console back; it is no key of the door's.
        if (!event.functionKey && event.key == kDetachKey && localTerminal.attached) {
            if (localTerminal.detachKey) localTerminal.detachKey();
            return "";
        }
        std::string text = DosKeyText(event.key, event.functionKey, false);
        if (!text.empty()) return text;
    }
    return "";
}

int LocalKeyboardFd() { return LocalTerminalReadable() ? localTerminal.inFd : -1; }

void LocalKeyboardLost() {
    if (!localTerminal.active) return;
    localTerminal.gone = true;
    ForgetLookahead();
}

void LocalKeyboardWaited(bool quiet) { keyboard.quietAtNs = quiet ? MonotonicNs() : 0; }

void PushLocalKey(const std::string& key) { keyboard.pushed.push_back(key); }
void KeepLocalKey(const std::string& key) { keyboard.pushed.push_front(key); }

bool LocalKeyWaiting() {
    if (!keyboard.pushed.empty() || !keyboard.lookahead.empty()) return true;
    // Nothing held by the terminal reader and no resize to make up: the wait's poll sees what the
    // terminal has.
    if (keyboard.drained && resizeSignalled == 0) return false;
    KeyEvent event{};
    if (!NextEvent(event)) return false;
    keyboard.lookahead.push_back(event);
    return true;
}
