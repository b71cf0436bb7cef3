// A caller who floods the line, end to end: ten megabytes at the menu of bytes that choose nothing, and
// ten megabytes of random bytes during a chat. The door neither crashes nor grows, and answers after.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

// Under the sanitizers freed memory is held back on purpose, so the door's size says nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSizeIsTheDoors = false;
#else
constexpr bool kSizeIsTheDoors = true;
#endif
constexpr long kGrowthLimitKb = 4096;
constexpr size_t kFloodBytes = 10 << 20;

// A figure from /proc/<pid>/status in kB ("VmHWM"); -1 when the process is gone.
long StatusKb(pid_t pid, const std::string& field) {
    std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("\n" + field + ":");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + field.size() + 2, nullptr, 10);
}

// Sends the bytes in pieces the pty takes one after another.
testing::AssertionResult SendAll(DoorProcess& door, const std::string& bytes) {
    constexpr size_t kPiece = 1 << 16;
    for (size_t at = 0; at < bytes.size(); at += kPiece)
        if (auto r = door.Send(std::string_view(bytes).substr(at, kPiece)); !r) return r << " at byte " << at;
    return testing::AssertionSuccess();
}

testing::AssertionResult GrewLittle(long beforeKb, long afterKb) {
    if (!kSizeIsTheDoors) return testing::AssertionSuccess();
    if (beforeKb <= 0 || afterKb <= 0) return testing::AssertionFailure() << "no size read";
    if (afterKb - beforeKb > kGrowthLimitKb)
        return testing::AssertionFailure() << "grew from " << beforeKb << " kB to " << afterKb << " kB";
    return testing::AssertionSuccess();
}

TEST(Flood, MenuBytesThatChooseNothingAreIgnored) {
    Node node;
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(ReachMenu(door)) << door.Describe();
    long before = StatusKb(door.Pid(), "VmHWM");
    // Control bytes other than backspace, Enter, XON and XOFF, and the upper half.
    std::string harmless;
    for (int b = 1; b < 32; ++b)
        if (b != 8 && b != 13 && b != 17 && b != 19) harmless += char(b);
    for (int b = 128; b < 256; ++b) harmless += char(b);
    std::mt19937 random(11);
    std::string flood(kFloodBytes, '\0');
    for (char& c : flood) c = harmless[random() % harmless.size()];
    size_t shown = door.Raw().size();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SendAll(door, flood + "\x11"));
    // The menu still answers: a wrong choice is told, so the whole flood has been read by then.
    size_t from = door.Raw().size();
    ASSERT_TRUE(door.Send("x"));
    ASSERT_TRUE(door.WaitForRaw("Not a vaild selection! Try Again! ", from, Screen::Caller, 60)) << door.Describe();
    printf("menu flood read in %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Nothing went to the caller for the flood: the first bytes after it are the echo of the "x".
    std::string raw = door.Raw();
    size_t echo = raw.find("x\x1b[0m", shown);
    ASSERT_NE(echo, std::string::npos) << Escaped(raw.substr(shown, 200));
    EXPECT_TRUE(std::regex_match(raw.substr(shown, echo - shown), std::regex("\x1b\\[[0-9]+;[0-9]+f\x1b\\[[0-9;]+m")))
        << Escaped(raw.substr(shown, echo - shown + 10));
    EXPECT_TRUE(GrewLittle(before, StatusKb(door.Pid(), "VmHWM")));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:"));
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
}

// A caller who pastes while the door asks the terminal for its cursor position, and keeps pasting: the
// probe ends at its bound of two seconds however the bytes keep coming, and what came is looked at once,
// byte by byte. The terminal does not answer, so the session goes on without ANSI.
TEST(Flood, PasteDuringTheAnsiProbe) {
    Node node;
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options(/*answerAnsi=*/false)));
    ASSERT_TRUE(door.WaitForRaw("\x1b[6n")) << door.Describe();
    const std::string intro = "This program will send you that file.";
    const std::string piece(1 << 16, '\x01');
    auto start = std::chrono::steady_clock::now();
    size_t pasted = 0;
    while (door.Raw().find(intro) == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        ASSERT_TRUE(door.Send(piece));
        pasted += piece.size();
    }
    // The paste goes on until the intro is there: a probe that waited for the paste to end never ends.
    ASSERT_NE(door.Raw().find(intro), std::string::npos) << "no intro while the caller pasted" << door.Describe();
    ASSERT_TRUE(door.WaitForText(intro)) << door.Describe();
    printf("paste during the probe: the intro after %.1f s and %zu kB\n",
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), pasted >> 10);
    std::string raw = door.Raw();
    EXPECT_EQ(raw.find("\x1b[", raw.find("\x1b[6n") + 1), std::string::npos) << "ANSI after a probe nobody answered";
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:")) << door.Describe();
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
}

TEST(Flood, RandomBytesDuringAChat) {
    Node node;
    node.Write();
    DoorProcess door;
    StartOptions options = node.Options();
    options.line = LineSetup::DeviceAndSysop;
    ASSERT_TRUE(door.Start(options));
    ASSERT_TRUE(ReachMenu(door)) << door.Describe();
    ASSERT_TRUE(door.TypeSysopKey(DoorProcess::FunctionKey(10)));
    ASSERT_TRUE(door.WaitForText("Sysop CHAT active at")) << door.Describe();
    long before = StatusKb(door.Pid(), "VmHWM");
    std::mt19937 random(12);
    std::string flood(kFloodBytes, '\0');
    for (char& c : flood) c = char(random());
    ASSERT_TRUE(SendAll(door, flood + "\x11")) << door.Describe();
    // The end of the flood has been read once a line typed after it comes back. The flood's last XOFF
    // may still stand before the XON is read, so the XON goes again with each try.
    bool drained = false;
    for (int attempt = 0; attempt < 10 && !drained; ++attempt) {
        ASSERT_TRUE(door.Send("\x11\rflood over\r"));
        drained = door.WaitForText("flood over", Screen::Caller, 10);
    }
    ASSERT_TRUE(drained) << door.Describe();
    EXPECT_TRUE(GrewLittle(before, StatusKb(door.Pid(), "VmHWM")));
    ASSERT_TRUE(door.TypeSysop("\x1b"));
    ASSERT_TRUE(door.WaitForText("Sysop CHAT ended at")) << door.Describe();
    // Back at the menu, which answers.
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:")) << door.Describe();
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
}

}  // namespace
}  // namespace e2e
