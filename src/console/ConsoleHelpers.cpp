// The small console, timer and file services the framework asks the PC for: the block-letter banner,
// the local backspace, text attributes, the tick-counted wait, the quiet file test and the DOS version.
#include "console/ConsoleHelpers.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Clock.h"
#include "console/LocalScreen.h"
#include "console/LocalTerminal.h"
#include "dos/DosFiles.h"
#include "serial/SerialPort.h"

namespace {

constexpr uint8_t kFullBlock = 219;
// The PC timer ticks 18.2 times a second; a unit of WaitSeconds is 18 of those ticks.
constexpr int64_t kTicksPerUnit = 18;
constexpr double kTicksPerSecond = 18.2;
constexpr size_t kLongestDosName = 79;

}  // namespace

void BigBanner(const std::string& text, const std::string& pixelText, int row, int column, uint8_t attribute) {
    uint8_t pixel = pixelText.empty() ? kFullBlock : uint8_t(pixelText[0]);
    for (int line = 0; line < 8; ++line) {
        int r = row + line;
        for (size_t i = 0; i < text.size(); ++i) {
            uint8_t bits = Glyph8x8(uint8_t(text[i]))[line];
            for (int bit = 0; bit < 8; ++bit) {
                if (!(bits & (0x80 >> bit))) continue;
                int c = column + int(i) * 8 + bit;
                // Pixels that fall off the screen are not drawn (a PC would write them somewhere odd).
                if (r < 1 || r > 25 || c < 1 || c > 80) continue;
                localScreen.cells[r - 1][c - 1] = Cell{pixel, attribute};
                localScreen.row = r;
                localScreen.column = c;
            }
        }
    }
}

void LocalBackspace(int16_t& row, int16_t& column) {
    int r = localScreen.row - 1, c = localScreen.column - 1;
    if (c > 0) {
        --c;
    } else if (r > 0) {
        --r;
        c = 79;
    } else {
        r = 0, c = 0;
    }
    // The PC writes the blank by teletype output, which keeps the cell's colour.
    localScreen.cells[r][c].ch = ' ';
    localScreen.row = r + 1;
    localScreen.column = c + 1;
    row = int16_t(r + 1);
    column = int16_t(c + 1);
}

uint8_t ColorAttribute(int foreground, int background) {
    int attribute = (background & 15) * 16 + (foreground & 15);
    if (foreground & 16) attribute += 128;
    return uint8_t(attribute);
}

void WaitSeconds(int count, bool keyEnds) {
    if (count <= 0) return;
    // Whatever was written before the wait is what the caller and the sysop look at during it.
    SerialPort::Flush();
    LocalRefresh();
    Clock& clock = TheClock();
    int64_t total = int64_t(double(count) * kTicksPerUnit * 1000.0 / kTicksPerSecond + 0.5);
    int64_t deadline = clock.MonotonicMs() + total;
    bool watchKeyboard = keyEnds;
    for (;;) {
        if (watchKeyboard && LocalKeyWaiting()) {
            if (!ReadLocalKey().empty()) return;
            continue;
        }
        int64_t left = deadline - clock.MonotonicMs();
        if (left <= 0) return;
        pollfd fd{watchKeyboard ? LocalKeyboardFd() : -1, POLLIN, 0};
        int ready = clock.Poll(&fd, 1, int(std::min<int64_t>(left, 60000)));
        if (ready > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fd.revents & POLLIN))
            watchKeyboard = false;  // a keyboard that has gone away must not turn the wait into a spin
        if (ready < 0 && errno != EINTR) return;
    }
}

int16_t FileExists(const std::string& name) {
    std::string dosName = name.substr(0, std::min(name.find('\0'), kLongestDosName));
    if (!DosFileExists(dosName)) return 0;
    // The file is there by the one rule; this operation also asks that it can be read. Non-blocking,
    // so that a named pipe with no writer answers at once instead of hanging the door.
    int fd = open(ResolveDosName(dosName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 0;
    close(fd);
    return -1;
}

void DosVersion(int16_t& major, int16_t& minor) {
    major = 5;
    minor = 0;
}
