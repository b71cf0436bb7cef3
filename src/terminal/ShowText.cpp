// Text output to both screens at once: colour sequences, highlight codes, centring and the tracked
// cursor; ClearScreen, NewLines and MoveCursor.
#include <array>
#include <cctype>
#include <iterator>

#include "base/Text.h"
#include "console/LocalScreen.h"
#include "errors/Endings.h"
#include "serial/SerialPort.h"
#include "terminal/ShowText.h"
#include "terminal/StatusLine.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalState.h"

namespace {

const std::string ESC = "\x1b";

// Colour number → the foreground part (after ESC) and, for 0..7, the background part.
const char* const kForegroundParts[16] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                                          "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                                          "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
const char* const kBackgroundParts[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

// The highlight markers and the colour each marks.
struct Marker {
    char ch;
    Colour colour;
};
const Marker kMarkers[] = {
    {'~', Colour::kLightBlue}, {'`', Colour::kLightGreen}, {'@', Colour::kLightCyan}, {'^', Colour::kLightRed},
    {'|', Colour::kLightMagenta}, {'{', Colour::kYellow}, {'}', Colour::kWhite},
};

// The colour number a marker stands for, -1 for a character that is none.
int MarkerColour(char c) {
    for (const Marker& m : kMarkers)
        if (m.ch == c) return int(m.colour);
    return -1;
}
bool IsMarker(char c) { return MarkerColour(c) >= 0; }

// The colour sequence's two parts with colour off, and with it on (a colour out of range is bright white,
// a background out of range black).
AnsiColorParts ColourOffParts() { return {ESC + "[1;37;", "40m"}; }

AnsiColorParts ColourOnParts(int foreground, int background) {
    return {ESC + (foreground >= 0 && foreground <= 15 ? kForegroundParts[foreground] : "[1;37;"),
            background >= 0 && background <= 7 ? kBackgroundParts[background] : "40m"};
}

// AnsiColor's two parts as one sequence; the same few are asked for on every page, so all of them are
// made once.
const std::string& Joined(int foreground, int background) {
    static const std::string colourOff = ColourOffParts().foreground + ColourOffParts().background;
    static const auto table = [] {
        // [foreground 0-15, 16 for any other][background 0-7, 8 for any other]
        std::array<std::array<std::string, 9>, 17> joined;
        for (int f = 0; f <= 16; ++f)
            for (int b = 0; b <= 8; ++b) {
                const AnsiColorParts parts = ColourOnParts(f, b);
                joined[size_t(f)][size_t(b)] = parts.foreground + parts.background;
            }
        return joined;
    }();
    if (!Caller().colorOn) return colourOff;
    return table[foreground >= 0 && foreground <= 15 ? size_t(foreground) : 16]
                [background >= 0 && background <= 7 ? size_t(background) : 8];
}

// A string that starts with a colour sequence for colour c made to blink: the intensity digit becomes 5
// for the dark colours; the bright ones get the sequence twice, bold first and blink second.
std::string Blinking(std::string s, int c) {
    if (c >= 0 && c <= 7) {
        if (s.size() > 2) s[2] = '5';
    } else if (c >= 8 && c <= 15) {
        s = s.substr(0, 10) + s;
        if (s.size() > 12) s[12] = '5';
    }
    return s;
}

// Remove the "*" / "%" prefixes that stand before a marker from the visible text.
void StripPrefixes(std::string& plain) {
    size_t start = plain.size();
    for (size_t i = 0; i < start && i < plain.size(); ++i) {
        if (i + 2 < plain.size() && ((plain[i] == '%' && plain[i + 1] == '*') || (plain[i] == '*' && plain[i + 1] == '%')) &&
            IsMarker(plain[i + 2]))
            plain.erase(i, 2);
        if (i + 1 < plain.size() && (plain[i] == '*' || plain[i] == '%') && IsMarker(plain[i + 1])) plain.erase(i, 1);
    }
}

void EraseFirstTwo(std::string& plain, char marker) {
    for (int n = 0; n < 2; ++n) {
        size_t at = plain.find(marker);
        if (at == std::string::npos) return;
        plain.erase(at, 1);
    }
}

std::string Number(int n) { return std::to_string(n); }

}  // namespace

AnsiColorParts AnsiColor(int foreground, int background) {
    return Caller().colorOn ? ColourOnParts(foreground, background) : ColourOffParts();
}

ShownText TranslateHighlights(const std::string& text, int foreground, int background, int blink, bool raw) {
    ShownText shown;
    if (!text.empty()) {
        shown.coloured = Joined(foreground, background) + text;
        if (blink) shown.coloured = Blinking(shown.coloured, foreground);
    }
    shown.plain = text;
    StripPrefixes(shown.plain);
    if (raw) return shown;

    std::string& c = shown.coloured;
    size_t from = 0;  // markers before this point have no partner left
    for (;;) {
        size_t p = std::string::npos, q = std::string::npos;
        for (size_t i = from; i < c.size(); ++i) {
            if (!IsMarker(c[i])) continue;
            size_t j = c.find(c[i], i + 1);
            if (j != std::string::npos) {
                p = i, q = j;
                break;
            }
        }
        if (p == std::string::npos) break;
        char marker = c[p];
        int k = MarkerColour(marker);
        bool pieceBlinks = false;
        size_t prefix = 0;
        if (p >= 2 && ((c[p - 2] == '%' && c[p - 1] == '*') || (c[p - 2] == '*' && c[p - 1] == '%'))) {
            pieceBlinks = true, k -= 8, prefix = 2;
        } else if (p >= 1 && c[p - 1] == '*') {
            k -= 8, prefix = 1;
        } else if (p >= 1 && c[p - 1] == '%') {
            pieceBlinks = true, prefix = 1;
        }
        std::string before = c.substr(0, p - prefix);
        std::string inside = c.substr(p + 1, q - p - 1);
        std::string after = c.substr(q + 1);
        std::string piece = Joined(k, background) + inside;
        if (pieceBlinks) piece = Blinking(piece, k);
        std::string rest = Joined(foreground, background) + after;
        if (blink) rest = Blinking(rest, foreground);
        c = before + ESC + "[0m" + piece + ESC + "[0m" + rest;
        from = before.size();
        EraseFirstTwo(shown.plain, marker);
    }
    return shown;
}

namespace {

// The same few texts are shown again and again (a pager's prompt on every page), and their translation
// depends only on these arguments and whether colour is on: the last few are kept. What is shown may
// lead to other texts being shown before this one is done with, so the one handed out is used at once.
struct RememberedText {
    bool used = false;
    std::string text;
    int foreground = 0, background = 0, blink = 0;
    bool colorOn = false;
    bool raw = false;
    ShownText shown;
};
RememberedText remembered[4];
size_t nextRemembered = 0;

const ShownText& Translated(const std::string& text, int foreground, int background, int blink, bool raw) {
    for (const RememberedText& r : remembered)
        if (r.used && r.foreground == foreground && r.background == background && r.blink == blink && r.raw == raw &&
            r.colorOn == Caller().colorOn && r.text == text)
            return r.shown;
    RememberedText& r = remembered[nextRemembered];
    nextRemembered = (nextRemembered + 1) % std::size(remembered);
    r = {true, text, foreground, background, blink, Caller().colorOn, raw,
         TranslateHighlights(text, foreground, background, blink, raw)};
    return r.shown;
}

}  // namespace

void ShowText(const std::string& text, const ShowTextOptions& options) {
    TrapGuard([&] {
        if (options.row != 0) terminal.cursorRow = options.row;
        if (options.column != 0) terminal.cursorColumn = options.column;
        std::string cased;
        if (options.letterCase == LetterCase::kUpper)
            cased = Upper(text);
        else if (options.letterCase == LetterCase::kLower)
            cased = Lower(text);

        const ShownText& shown =
            Translated(options.letterCase == LetterCase::kAsWritten ? text : cased, int(options.foreground),
                       int(options.background), options.blink ? 1 : 0, options.raw);
        const size_t plainSize = shown.plain.size();
        if (terminal.cursorRow < 1) terminal.cursorRow = 1;
        if (terminal.cursorRow > 23) terminal.cursorRow = 23;
        if (terminal.cursorColumn < 1) terminal.cursorColumn = 1;
        if (terminal.cursorColumn > 80) terminal.cursorColumn = 80;
        if (options.center && plainSize <= 80) {
            int b = 80 - int(plainSize);
            terminal.cursorColumn = b >= 2 ? b / 2 : 1;
        }

        std::string out;
        if (Caller().ansiOn) {
            const std::string& body = Caller().colorOn ? shown.coloured : shown.plain;
            out.reserve(body.size() + 16);
            out += ESC;
            out += '[';
            out += Number(terminal.cursorRow);
            out += ';';
            out += Number(terminal.cursorColumn);
            out += 'f';
            out += body;
            out += ESC;
            out += "[0m";
        } else {
            out = shown.plain;
        }
        if (options.bell) out += '\a';

        if (SysopSees()) {
            LocalSetCursor(terminal.cursorRow, terminal.cursorColumn);
            LocalWrite(std::string_view(out).substr(0, out.size() - (options.bell ? 1 : 0)));
            LocalRefresh();
        }
        if (CallerOnLine()) SerialPort::Queue(out);

        int column = terminal.cursorColumn + int(plainSize);
        terminal.cursorColumn = column > 80 ? 80 : column;
        if (options.lineEnd) NewLines(1);
        StatusLine(kStatusTimes);
    });
}

void ClearScreen(Colour background) {
    TrapGuard([&] {
        terminal.cursorRow = 1;
        terminal.cursorColumn = 1;
        int number = int(background);
        if (number >= 32) number = 0;
        else if (number >= 8) number %= 8;
        // ESC [2J homes the cursor only on the PC's console driver; VT100-class terminals (xterm, PuTTY)
        // leave it where it was, so the home is sent with the clear.
        std::string sequence = Joined(int(Colour::kWhite), number) + ESC + "[2J" + ESC + "[H";
        if (CallerOnLine()) SerialPort::Queue(Caller().ansiOn ? sequence : "\f");
        if (SysopSees()) {
            LocalSetCursor(1, 1);
            LocalWrite(sequence);
            LocalSetWindow(1, 25);
            LocalPutAt(24, 1, BlankRow(), 0x70);
            LocalPutAt(25, 1, BlankRow(), 0x70);
            LocalSetWindow(1, 23);
            LocalSetCursor(1, 1);
            StatusLine(kStatusWhole);
            LocalRefresh();
        }
    });
}

void NewLines(int count) {
    TrapGuard([&] {
        if (count < 1) return;
        for (int n = 0; n < count; ++n) {
            if (CallerOnLine()) SerialPort::Queue(terminal.lineEndText);
            if (SysopSees()) LocalNewLine();
            if (++terminal.cursorRow > 23) {
                terminal.cursorRow = 23;
                if (CallerOnLine()) SerialPort::Queue(terminal.lineEndText);
            }
        }
        terminal.cursorColumn = 1;
        if (SysopSees()) LocalRefresh();
    });
}

void MoveCursor(int row, int column, Colour background) {
    TrapGuard([&] {
        if (row < 1 || row > 23 || column < 1 || column > 79) return;
        terminal.cursorRow = row;
        terminal.cursorColumn = column;
        std::string sequence = Joined(int(Colour::kWhite), int(background)) + ESC + "[0K";
        if (SysopSees()) {
            LocalSetCursor(row, column);
            LocalWrite(sequence);
            LocalRefresh();
        }
        if (CallerOnLine()) {
            ShowText("", {.row = row, .column = column});
            if (Caller().ansiOn) SerialPort::Queue(sequence);
        }
    });
}
