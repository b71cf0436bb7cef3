// The door's only way of reading: one line or one key from the caller's line and the local keyboard at
// once, echoed to both screens, with the status clock, the carrier test and the time watch on every turn.
#include <algorithm>
#include <optional>

#include "base/Clock.h"
#include "base/Keys.h"
#include "console/ConsoleSocket.h"
#include "console/LocalKeyboard.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminal.h"
#include "errors/Endings.h"
#include "serial/SerialPort.h"
#include "terminal/CallerKeys.h"
#include "terminal/InputWait.h"
#include "terminal/ReadInput.h"
#include "terminal/ShowText.h"
#include "terminal/StatusLine.h"
#include "terminal/SysopKeys.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalState.h"
#include "terminal/TimeAccount.h"
#include "terminal/WatchTime.h"

namespace {

// Wait in the kernel until the line or the keyboard has input, or the next turn is due (InputWait.cpp;
// the checks of each turn are second-based, so nothing is missed).
// The node's console socket waits in the same poll: an attach, or an attached console that goes away.
void WaitForInput(int waitMs) {
    if (SerialPort::HeldInput() || LocalKeyWaiting()) return;
    pollfd fds[6];
    const int lineCount = CallerOnLine() ? SerialPort::LineWaitFds(fds) : 0;
    int count = lineCount;
    const int keyboard = LocalKeyboardFd();
    const int keyboardAt = count;
    if (keyboard >= 0) fds[count++] = {keyboard, POLLIN, 0};
    const int consoleAt = count;
    count += ConsolePollFds(fds + count);
    const bool attached = ConsoleAttached();
    const bool polled = TheClock().Poll(fds, count, waitMs) >= 0;
    if (polled) SerialPort::LineWaited(fds, lineCount);
    // A terminal that has gone away reports it at once on every poll; polling it again would spin.
    if (keyboard >= 0 && (fds[keyboardAt].revents & (POLLHUP | POLLERR | POLLNVAL))) LocalKeyboardLost();
    if (keyboard >= 0) LocalKeyboardWaited(polled && fds[keyboardAt].revents == 0);
    ServeConsole(fds + consoleAt, count - consoleAt);
    // A console that has just come shows the status clock as it stands now, not as the door last slept.
    if (!attached && ConsoleAttached()) StatusLine(kStatusTimes);
}

// The caller's byte and the sysop's key are read in one turn; when the caller's ends the call, the
// sysop's key (an Up, an F-key) has not been looked at yet, and would be lost with the turn. It is kept
// for the next turn, the next call's first.
void KeepUnusedKey(const std::string& local) {
    if (!local.empty()) KeepLocalKey(local);
}

// The turn's sleep, cut short when bytes the caller sent are held as a possible position report.
int WaitMs(int32_t start, int32_t limit) {
    const int wait = InputWaitMs(start, limit);
    const int held = CallerKeyWaitMs();
    return held < 0 ? wait : std::min(wait, held);
}

void EndLine() {
    if (terminal.noLineEnd)
        terminal.noLineEnd = false;
    else
        NewLines(1);
}

bool Above(const std::string& key, unsigned char c) { return !key.empty() && static_cast<unsigned char>(key[0]) > c; }

// After an accepted character at column 80: the last word moves to the next line and the call ends.
bool WordWrap(const std::string& typed, Colour foreground, Colour background) {
    if (terminal.cursorColumn < 80) return false;
    size_t blank = typed.rfind(' ');
    if (blank == std::string::npos) return false;
    std::string word = typed.substr(blank + 1);
    terminal.cursorColumn = terminal.cursorColumn - int(typed.size()) + int(blank) + 1;
    ShowText(std::string(word.size(), ' '), {.foreground = foreground, .background = background,
                                             .row = terminal.cursorRow, .column = terminal.cursorColumn, .raw = true});
    NewLines(1);
    ShowText(word, {.foreground = foreground, .background = background, .raw = true});
    return true;
}

void Backspace(std::string& typed) {
    if (typed.empty()) return;
    if (SysopSees()) {
        int16_t row = 0, column = 0;
        LocalBackspace(row, column);
        terminal.cursorRow = row;
        terminal.cursorColumn = column;
    } else if (terminal.cursorColumn > 1) {
        --terminal.cursorColumn;
    } else if (terminal.cursorRow > 1) {
        --terminal.cursorRow;
        terminal.cursorColumn = 80;
    }
    if (CallerOnLine()) SerialPort::Queue("\b \b");
    typed.pop_back();
    LocalSetCursor(terminal.cursorRow, terminal.cursorColumn);
    LocalShowCursor(true);
    LocalRefresh();
}

}  // namespace

std::string ReadInput(const ReadInputOptions& options) {
    return CoreGuard([&]() -> std::string {
        if (options.noLineEnd) terminal.noLineEnd = true;
        std::string& typed = terminal.typedLine;
        typed.clear();
        TimeAccount& time = CallerTime();
        time.lastActivity = TimeOfDaySeconds();
        const int32_t start = time.lastActivity;
        const int32_t limit = options.timeoutSeconds < 0 ? -options.timeoutSeconds : options.timeoutSeconds;
        int32_t previousTurn = start;
        for (;;) {
            // The loop sleeps through the clock's moments that would change nothing shown (InputWait.cpp):
            // it catches up on the last of them, which falls in the same minute and so gives the same figures.
            int32_t now = TimeOfDaySeconds();
            if (now % kStatusTimesStep == 0 || ClockStepCrossed(previousTurn, now, kStatusTimesStep))
                StatusLine(kStatusTimes);
            else if (now % kStatusWholeStep == 0 || ClockStepCrossed(previousTurn, now, kStatusWholeStep))
                StatusLine(kStatusWhole);
            previousTurn = now;

            if (CallerOnLine() && SerialPort::CarrierLost()) throw CarrierLostEvent{};
            // A local session has no line to go down, but the BBS's hang-up signals still end it.
            if (!CallerOnLine() && SerialPort::LineSignalled())
                EndTheSession(Farewell::kNone, SessionEnd::kCarrierLost);
            int32_t lastActivity = time.lastActivity;
            WatchTime(lastActivity);

            std::string caller;
            if (CallerOnLine()) {
                uint8_t byte = NextCallerKey();
                if (byte != 0) caller = std::string(1, char(byte));
            }
            std::string local = ReadLocalKey();

            if (caller == "\b" || local == "\b") {
                Backspace(typed);
            } else if (caller == "\r" || local == "\r") {
                if (local != "\r") KeepUnusedKey(local);
                EndLine();
                return typed;
            } else if ((Above(caller, 31) || Above(local, 31)) && !Above(caller, 127) && !Above(local, 127)) {
                // A printable local key wins over the caller's byte of the same turn.
                bool localTyped = Above(local, 31);
                std::string key = localTyped ? local : caller;
                time.lastActivity = TimeOfDaySeconds();
                ShowText(key, {.foreground = options.foreground, .background = options.background, .raw = true});
                typed += key;
                bool ends = WordWrap(typed, options.foreground, options.background);
                if (!ends && options.maxLength > 0 && int(typed.size()) >= options.maxLength) {
                    EndLine();
                    ends = true;
                }
                if (ends) {
                    if (!localTyped) KeepUnusedKey(local);
                    return typed;
                }
            }

            if (!local.empty()) {
                time.lastActivity = TimeOfDaySeconds();
                // A key that ends the call (the chat's Esc) drops the line being typed.
                if (std::optional<std::string> text = SysopKey(KeyCode(local))) {
                    typed.clear();
                    return *text;
                }
            }

            if (limit != 0) {
                if (SecondsSince(TimeOfDaySeconds(), start) > limit) {
                    typed = kTimedOut;
                    return typed;
                }
            }
            if (caller.empty() && local.empty()) WaitForInput(WaitMs(start, limit));
        }
    });
}
