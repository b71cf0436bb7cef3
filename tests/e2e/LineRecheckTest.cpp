// The time watch's re-check of the caller's line (at 50 to 55 and 110 to 115 seconds without a key), end
// to end on a telnet connection and on a line device: keys the caller types while it runs are answered,
// every one of them. The door's clock is held still by libfaketime at moments the test sets, so the
// keys are sure to reach the door inside the re-check's window; its waits run on the real clock.
#include <gtest/gtest.h>

#include <glob.h>

#include <string>
#include <vector>

#include "Harness.h"
#include "Node.h"

namespace e2e {
namespace {

// libfaketime's library, wherever the machine's multiarch folder is.
std::string FaketimeLibrary() {
    glob_t found{};
    std::string path;
    if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
        path = found.gl_pathv[0];
    globfree(&found);
    return path;
}

// The door's wall clock, standing at the time the file names until the test moves it.
struct HeldClock {
    std::string file;
    explicit HeldClock(const Node& node) : file(node.Path("clock")) { Set(0); }
    // At 10:30:10 plus `seconds`.
    void Set(int seconds) const {
        int at = 10 * 3600 + 30 * 60 + 10 + seconds;
        char text[32];
        snprintf(text, sizeof text, "2026-12-21 %02d:%02d:%02d\n", at / 3600, at / 60 % 60, at % 60);
        WriteFile(file, text);
    }
    std::vector<std::string> Env() const {
        return {"LD_PRELOAD=" + FaketimeLibrary(), "FAKETIME_TIMESTAMP_FILE=" + file, "FAKETIME_NO_CACHE=1",
                "FAKETIME_DONT_FAKE_MONOTONIC=1", "FAKETIME"};
    }
};

// The node's configuration pointing at a DOOR32.SYS for a telnet caller on descriptor 40.
void UseTelnetDoor32(Node& node) {
    node.Write();
    WriteFile(node.Path("trovd.cfg"),
              "door32.sys\r\nSample BBS\r\nSam\r\nSysop\r\ncaller.rec\r\nspecial.zip\r\n30\r\ntrovd.bbs\r\n");
    WriteFile(node.Path("door32.sys"), "2\n40\n38400\nSample BBS 2.0\n42\nADA CALLER\nADA\n20\n60\n1\n3\n");
}

TEST(LineRecheck, KeysTypedDuringTheRecheckAreAllAnswered) {
    for (LineSetup setup : {LineSetup::Telnet, LineSetup::DeviceAndSysop}) {
        SCOPED_TRACE(setup == LineSetup::Telnet ? "telnet connection" : "line device");
        ASSERT_NE(FaketimeLibrary(), "");
        Node node;
        if (setup == LineSetup::Telnet)
            UseTelnetDoor32(node);
        else
            node.Write();
        HeldClock clock(node);
        StartOptions options = node.Options();
        options.line = setup;
        options.env = clock.Env();
        DoorProcess door;
        ASSERT_TRUE(door.Start(options));
        ASSERT_TRUE(ReachMenu(door));
        // The menu has waited 51 seconds for a key: the turn the keys wake re-checks the line first. A,
        // Enter at the pause, X, and N for "abort" bring the caller back to the menu.
        clock.Set(51);
        size_t from = door.Raw().size();
        ASSERT_TRUE(door.Send("A\rXN"));
        for (const char* shown : {"> to Continue ", "Please enter the letter of your choice now: >> ",
                                  "to BEGIN the transfer, or any other key to abort. >> ",
                                  "Please enter your selection now:"}) {
            ASSERT_TRUE(door.WaitForRaw(shown, from)) << shown << "\n" << door.Describe();
            from = door.Raw().find(shown, from);
        }
        // Once more in the second window, a key that ends the session.
        clock.Set(51 + 112);
        ASSERT_TRUE(CallerLeaves(door));
    }
}

}  // namespace
}  // namespace e2e
