// experiment
#include <gtest/gtest.h>
#include "Harness.h"
#include "Node.h"
#include "Receiver.h"
#include <chrono>
#include <thread>

namespace e2e {
namespace {

TEST(Download, Experiment) {
    const char* which = getenv("EXP_LETTER");
    std::string letter = which ? which : "Z";
    std::vector<std::string> recv = letter == "X" ? std::vector<std::string>{"rx", "special.zip"}
                                  : letter == "C" ? std::vector<std::string>{"rx", "-c", "special.zip"}
                                  : letter == "Y" ? std::vector<std::string>{"rb"}
                                                  : std::vector<std::string>{"rz"};
    Node node;
    node.Write();
    TempDir got;
    DoorProcess door;
    ASSERT_TRUE(door.Start(node.Options()));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue"));
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter your selection now:"));
    ASSERT_TRUE(door.Send("A"));
    ASSERT_TRUE(door.WaitForText("The sysop's special file follows."));
    ASSERT_TRUE(door.WaitForText("Press <ENTER> to Continue"));
    ASSERT_TRUE(door.Send("\r"));
    ASSERT_TRUE(door.WaitForText("Please enter the letter of your choice now: >>"));
    ASSERT_TRUE(door.Send(letter));
    ASSERT_TRUE(door.WaitForText("to BEGIN the transfer, or any other key to abort. >>"));
    size_t from = door.Raw().size();
    ASSERT_TRUE(door.Send("B"));
    ASSERT_TRUE(door.WaitForRaw("Catch it!", from));
    ASSERT_TRUE(door.WaitForRaw("\x1b[2J", door.Raw().find("Catch it!", from)));
    int fd = door.LendLine();
    auto t0 = std::chrono::steady_clock::now();
    Receiver r;
    ASSERT_TRUE(StartReceiver(r, recv, got.path, fd));
    {
        std::unique_lock<std::mutex> l(r.mutex);
        r.ended.wait_for(l, std::chrono::seconds(40), [&] { return r.exited; });
    }
    auto t1 = std::chrono::steady_clock::now();
    printf("receiver exited=%d status=%d after %lld ms bytesFromLine=%ld\n", r.exited, r.exitStatus,
           (long long)std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count(), r.bytesFromLine.load());
    int st = FinishReceiver(r);
    door.ReturnLine();
    printf("finish %d size=%zu\n", st, ReadFile(got.Path("special.zip")).size());
    bool ok = door.WaitForText("Press <ENTER> to Continue");
    printf("pause seen %d\n%s\n", ok, door.Dump().c_str());
    printf("raw tail: %s\n", Escaped(door.Raw().substr(door.Raw().find("Catch it!"))).c_str());
    ASSERT_TRUE(door.Send("\r"));
    printf("exit: %s\n", door.WaitExit().Describe().c_str());
    printf("lastcall:\n%s\n", ReadFile(node.Path("lastcall.txt")).c_str());
    printf("stderr:\n%s\n", door.StderrLog().c_str());
}

}  // namespace
}  // namespace e2e
