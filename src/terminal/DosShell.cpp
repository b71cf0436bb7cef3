// The sysop's shell (F5): the command interpreter on the sysop's terminal while the caller waits, then
// the caller told the sysop is back.
#include "base/Clock.h"
#include "console/LocalScreen.h"
#include "dos/RunCommand.h"
#include "errors/Endings.h"
#include "terminal/DosShell.h"
#include "terminal/ShowText.h"
#include "terminal/TerminalSession.h"

void DosShell() {
    CoreGuard([] {
        NewLines(1);
        ShowText("Sysop has exited to DOS ...", {.foreground = Colour::kLightRed, .lineEnd = true});
        NewLines(1);
        LocalSetWindow(1, 25);
        LocalClearScreen();
        LocalRefresh();
        RunCommand("");
        LocalClearScreen();
        CallerTime().lastActivity = TimeOfDaySeconds();
        ClearScreen(Colour::kBlack);
        NewLines(2);
        ShowText("I'm back. Thanks for waiting!", {.foreground = Colour::kLightCyan, .lineEnd = true, .center = true});
        NewLines(1);
        ShowText("Press ENTER to continue", {.foreground = Colour::kLightCyan, .lineEnd = true, .center = true});
    });
}
