// The door under abuse, end to end: callers who hang up at every prompt, callers who flood the line,
// and the door's memory while they do.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

// A figure from /proc/<pid>/status in kB ("VmHWM", "VmRSS"); -1 when the process is gone.
long StatusKb(pid_t pid, const std::string& field) {
    std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("\n" + field + ":");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + field.size() + 2, nullptr, 10);
}

testing::AssertionResult ReachMenu(DoorProcess& door, Screen screen = Screen::Caller) {
    if (auto r = door.WaitForText("Press <ENTER> to Continue", screen); !r) return r;
    if (auto r = door.Send("\r"); !r) return r;
    return door.WaitForText("Please enter your selection now:", screen);
}

// Sends the bytes in pieces the pty takes one after another.
testing::AssertionResult SendAll(DoorProcess& door, const std::string& bytes) {
    constexpr size_t kPiece = 1 << 16;
    for (size_t at = 0; at < bytes.size(); at += kPiece)
        if (auto r = door.Send(std::string_view(bytes).substr(at, kPiece)); !r) return r << " at byte " << at;
    return testing::AssertionSuccess();
}

TEST(Robustness, FloodAtTheMenuChoosesNothing) {
    Node node;
    node.Write();
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(ReachMenu(door)) << door.Describe();
    long before = StatusKb(door.Pid(), "VmHWM");
    std::string harmless;
    for (int b = 1; b < 32; ++b)
        if (b != 8 && b != 13 && b != 17 && b != 19) harmless += char(b);
    for (int b = 128; b < 256; ++b) harmless += char(b);
    std::mt19937 random(11);
    std::string flood(10 << 20, '\0');
    for (char& c : flood) c = harmless[random() % harmless.size()];
    auto start = std::chrono::steady_clock::now();
    size_t raw = door.Raw().size();
    ASSERT_TRUE(SendAll(door, flood + "\x11"));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long after = StatusKb(door.Pid(), "VmHWM");
    printf("flood: %.1f s, VmHWM %ld kB before, %ld kB after\n", seconds, before, after);
    EXPECT_EQ(door.Raw().size(), raw);
    ASSERT_TRUE(door.Send("c"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
}

}  // namespace
}  // namespace e2e
namespace e2e {
namespace {
TEST(Robustness, FloodDuringChat) {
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
    size_t size = getenv("FLOOD_MB") ? atoi(getenv("FLOOD_MB")) << 20 : 10 << 20;
    std::string flood(size, '\0');
    for (char& c : flood) c = char(random());
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SendAll(door, flood + "\x11")) << door.Describe();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long after = StatusKb(door.Pid(), "VmHWM");
    printf("chat flood: %.1f s, VmHWM %ld kB before, %ld kB after, caller bytes %zu\n", seconds, before, after, door.Raw().size());
    // The end of the flood has been read once a line typed after it comes back.
    bool drained = false;
    for (int attempt = 0; attempt < 5 && !drained; ++attempt) {
        ASSERT_TRUE(door.Send("\x11\rflood over\r"));
        drained = door.WaitForText("flood over", Screen::Caller, 5);
    }
    ASSERT_TRUE(drained) << door.Describe();
    ASSERT_TRUE(door.TypeSysop("\x1b"));
    ASSERT_TRUE(door.WaitForText("Sysop CHAT ended at")) << door.Describe();
    ASSERT_TRUE(door.Send("\rc"));
    EXPECT_TRUE(door.ExitsWith(0)) << door.Describe();
}
}
}
