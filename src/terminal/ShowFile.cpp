// Text files shown to the caller and the sysop page by page, and the two pause prompts.
#include <algorithm>
#include <cctype>

#include "base/Text.h"
#include "console/LocalScreen.h"
#include "console/SysopWait.h"
#include "dos/DosFiles.h"
#include "dos/OpenTextFile.h"
#include "errors/Endings.h"
#include "serial/SerialPort.h"
#include "terminal/ReadInput.h"
#include "terminal/ShowFile.h"
#include "terminal/ShowText.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalState.h"

namespace {

constexpr int kPageLines = 21;

// The prompt on the bottom row of the text window, then one key.
std::string Pause(const std::string& ansiPrompt, const std::string& plainPrompt) {
    if (terminal.cursorRow == 23)
        NewLines(1);
    else
        MoveCursor(23, 1, Colour::kBlack);
    if (Caller().ansiOn)
        ShowText(ansiPrompt, {.foreground = Colour::kLightRed, .row = 23, .column = 1, .center = true});
    else
        ShowText(plainPrompt, {.foreground = Colour::kWhite, .lineEnd = true});
    std::string key = ReadInput({.maxLength = 1, .foreground = Colour::kLightGreen, .noLineEnd = true});
    if (Caller().ansiOn) MoveCursor(23, 1, Colour::kBlack);
    return key;
}

// An ANSI screen has the save-cursor sequence's text "[s" in one of its first three lines. The file is
// read from its start again afterwards.
bool IsAnsiScreen(TextFile& file) {
    std::string_view piece;
    bool ended = false;
    int lines = 0;
    bool found = false;
    char before = 0;  // the last byte of the line's previous piece, for a "[s" split between two
    while (!found && lines < 3 && NextLinePiece(file, piece, ended)) {
        if (!piece.empty()) {
            found = (before == '[' && piece[0] == 's') || piece.find("[s") != std::string_view::npos;
            before = piece.back();
        }
        if (ended) {
            ++lines;
            before = 0;
        }
    }
    RewindTextFile(file);
    return found;
}

// A file's text gathered for both screens and handed on in one piece each, the sysop's first: at each
// page's end, and whenever it has grown past kGatherLimit (a long run of lines without a page, an ANSI
// screen). A page's text goes to the line in one piece, so that its character set is applied in one
// pass, not two calls a line. Who sees the text does not change while it is gathered (only a key at
// the page's prompt can change it), so it is looked at once a hand-on.
constexpr size_t kGatherLimit = 16384;

struct Gathered {
    std::string caller, sysop;
    bool toCaller = CallerOnLine(), toSysop = SysopSees();
    void Add(std::string_view forCaller, std::string_view forSysop) {
        if (toCaller) caller.append(forCaller);
        if (toSysop) sysop.append(forSysop);
        if (caller.size() + sysop.size() > kGatherLimit) HandOn();
    }
    void HandOn() {
        if (!sysop.empty()) LocalWrite(sysop);
        sysop.clear();
        if (!caller.empty()) SerialPort::Queue(caller);
        caller.clear();
        toCaller = CallerOnLine();
        toSysop = SysopSees();
    }
};

}  // namespace

void ShowFile(const std::string& fileName, const ShowFileOptions& options) {
    CoreGuard([&] {
        std::string name = Trim(fileName);
        if (!FileExists(name)) {
            NewLines(1);
            ShowText("File not found!",
                     {.foreground = Colour::kLightRed, .bell = true, .lineEnd = true, .center = true});
            WaitSeconds(2);
            return;
        }
        if (options.clearFirst)
            ClearScreen(Colour::kBlack);
        else
            ShowText("", {.foreground = Colour::kWhite, .row = 1, .column = 1});

        // The file is read a buffer at a time and each piece goes on as it comes, so showing a file
        // costs the same memory whatever its size.
        TextFile file;
        OpenTextFile(file, name);
        TextFileCloser closer{file};
        std::string_view piece;
        bool ended = false;
        Gathered out;
        if (IsAnsiScreen(file)) {
            // An ANSI screen positions itself: it goes out whole, without line ends and without paging.
            long lines = 0;
            while (NextLinePiece(file, piece, ended)) {
                out.Add(piece, piece);
                if (ended) ++lines;
            }
            out.Add(std::string_view("", 1), "\r\n");
            out.HandOn();
            if (SysopSees()) LocalRefresh();
            terminal.cursorRow = int(std::min<long>(lines, 32767));
        } else {
            const std::string lineEnd = std::string(1, '\0') + terminal.lineEndText;
            int page = 1;
            while (NextLinePiece(file, piece, ended)) {
                out.Add(piece, piece);
                if (!ended) continue;
                out.Add(lineEnd, "\r\n");
                ++terminal.cursorRow;
                terminal.cursorColumn = 1;
                if (++page == kPageLines + 1) {
                    // The page stands: one draw of the sysop's screen; the caller's copy goes out in one
                    // write when the prompt waits for the key.
                    out.HandOn();
                    if (SysopSees()) LocalRefresh();
                    if (PressEnterOrExit()) break;
                    page = 1;
                    ClearScreen(Colour::kBlack);
                }
            }
            out.HandOn();
            if (SysopSees()) LocalRefresh();
        }
        if (options.pauseAtEnd) PressEnter();
    });
}

void PressEnter() {
    CoreGuard([] { Pause(" Press <%}ENTER}> to Continue ", std::string(27, ' ') + "Press <ENTER> to Continue"); });
}

bool PressEnterOrExit() {
    return CoreGuard([] {
        const std::string key = Pause(" Press <%}ENTER}> to Continue or <%}E}> to Exit ",
                                      std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit");
        return key == "E" || key == "e";
    });
}
