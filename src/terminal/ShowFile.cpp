// Text files shown to the caller and the sysop page by page, and the two pause prompts.
#include <algorithm>
#include <cctype>

#include "console/ConsoleHelpers.h"
#include "console/LocalScreen.h"
#include "dos/DosText.h"
#include "dos/DosFiles.h"
#include "serial/SerialPort.h"
#include "session/DoorSession.h"
#include "session/Endings.h"
#include "terminal/Terminal.h"

namespace {

constexpr int kPageLines = 21;

// The prompt on the bottom row of the text window, then one key.
void Pause(const std::string& ansiPrompt, const std::string& plainPrompt) {
    if (session.cursorRow == 23)
        NewLines(1);
    else
        MoveCursor(23, 1, 0);
    if (session.ansiOn != 0)
        ShowText(ansiPrompt, {.foreground = 12, .row = 23, .column = 1, .center = 1});
    else
        ShowText(plainPrompt, {.foreground = 15, .lineEnd = 1});
    session.noLineEnd = 1;
    ReadInput(1, 0, 10, 0);
    if (session.ansiOn != 0) MoveCursor(23, 1, 0);
}

}  // namespace

void ShowFile(const std::string& fileName, int pauseAtEnd, int clearFirst) {
    CoreGuard([&] {
        std::string name = Trim(fileName);
        if (FileExists(name) == 0) {
            NewLines(1);
            ShowText("File not found!", {.foreground = 12, .bell = 1, .lineEnd = 1, .center = 1});
            WaitSeconds(2);
            return;
        }
        if (clearFirst == 1)
            ClearScreen(0);
        else
            ShowText("", {.foreground = 15, .row = 1, .column = 1});

        std::vector<std::string> lines = ReadTextLines(name);
        bool ansiScreen = false;
        for (size_t i = 0; i < lines.size() && i < 3; ++i)
            if (lines[i].find("[s") != std::string::npos) ansiScreen = true;

        if (ansiScreen) {
            // An ANSI screen positions itself: it goes out whole, without line ends and without paging.
            std::string joined;
            for (const std::string& line : lines) joined += line;
            if (SysopSees()) {
                LocalWrite(joined + "\r\n");
                LocalRefresh();
            }
            if (CallerOnLine()) SerialPort::SendString(joined + std::string(1, '\0'));
            session.cursorRow = int16_t(std::min<size_t>(lines.size(), 32767));
        } else {
            // A page goes out at once: one write to the caller and one redraw of the sysop's screen.
            std::string pageBytes;
            auto sendPage = [&] {
                if (!pageBytes.empty()) SerialPort::SendString(pageBytes);
                pageBytes.clear();
                if (SysopSees()) LocalRefresh();
            };
            int page = 1;
            for (const std::string& line : lines) {
                if (SysopSees()) LocalWrite(line + "\r\n");
                if (CallerOnLine()) {
                    pageBytes += line;
                    pageBytes += '\0';
                    pageBytes += session.lineEndText;
                }
                ++session.cursorRow;
                session.cursorColumn = 1;
                if (++page == kPageLines + 1) {
                    sendPage();
                    PressEnterOrExit();
                    if (session.inputText == "E" || session.inputText == "e") break;
                    page = 1;
                    ClearScreen(0);
                }
            }
            sendPage();
        }
        if (pauseAtEnd == 1) PressEnter();
    });
}

void PressEnter() {
    CoreGuard([] { Pause(" Press <%}ENTER}> to Continue ", std::string(27, ' ') + "Press <ENTER> to Continue"); });
}

void PressEnterOrExit() {
    CoreGuard([] {
        Pause(" Press <%}ENTER}> to Continue or <%}E}> to Exit ",
              std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit");
    });
}
