// Tests of the caller's line on socketpairs and real pty pairs: bytes out and in, the caller's XON/XOFF,
// the receive buffer's bound, hang-up, the carrier-lost event, the raw tty set-up and the line signals.
#include "serial/LineSignals.h"
#include "serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "base/Clock.h"
#include "errors/Endings.h"
#include "session/DoorSession.h"
#include "terminal/WatchTime.h"
#include "TestLine.h"

namespace {

// Everything the peer can read now, without waiting.
std::string Drain(int fd) {
    // A zero timeout makes poll a plain look, so an empty result means that nothing was there at
    // this moment. Tests that expect silence must first wait long enough for a wrong byte to show
    // up. A read of 0 (the other end closed) or an error also ends the loop, with what was
    // collected so far.
    std::string got;
    char chunk[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return got;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return got;
        got.append(chunk, size_t(n));
    }
}

// Goes by ByteAvailable and not by the value read, because ReadByte gives 0 on an empty line and a
// 0 byte could not be told from that.
std::string ReadAllBytes() {
    std::string got;
    while (SerialPort::ByteAvailable()) got += char(SerialPort::ReadByte());
    return got;
}

// A forked check (death-test style) reports its first failure on stderr and exits 1.
void Require(bool ok, const char* what) {
    // _exit skips the exit handlers and stdio buffers the forked child inherited from the test
    // runner. Status 1 is what makes the parent's check for status 0 fail.
    if (ok) return;
    fprintf(stderr, "failed: %s\n", what);
    _exit(1);
}
// Passes the condition's own text along, so the message on stderr names the check that failed.
#define REQUIRE(cond) Require((cond), #cond)

// The caller's line as a socketpair: the port gets one end for both directions, and the test plays
// the caller on the other. A test that closes the caller's end itself sets it to -1, so that
// TearDown does not close that number a second time.
class SocketLine : public ::testing::Test {
protected:
    int door = -1;
    int caller = -1;
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        door = fds[0];
        caller = fds[1];
        // Bounds the peer's reads, so that a line that loses bytes fails instead of hanging.
        timeval limit{10, 0};
        setsockopt(caller, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        SerialPort::OpenFds(door, door);
    }
    void TearDown() override {
        SerialPort::Close();
        // The armed state belongs to the port and not to the fixture, so it is put back for
        // whichever test runs next in this process.
        SerialPort::ArmCarrierEvent(false);
        close(door);
        if (caller >= 0) close(caller);
    }
};

// The text is meant to be larger than the socket holds at once, so the reader has to run beside
// the send, or the send would wait for room that nobody makes. As 7 and 256 share no factor, the
// pattern runs through all 256 byte values, XON and XOFF among them: output must carry those
// unchanged. The last Drain shows that nothing was sent twice.
TEST_F(SocketLine, SendsEveryByteInOrderThroughAFullSocket) {
    std::string text;
    for (int i = 0; i < 300000; ++i) text += char(i * 7 % 256);
    std::string got;
    std::thread reader([&] { got = ReadExactly(caller, text.size()); });
    SerialPort::SendString(text);
    reader.join();
    EXPECT_EQ(got, text);
    EXPECT_EQ(Drain(caller), "");
}

TEST_F(SocketLine, CallersXonXoffNeverReachReadByte) {
    // The literal is cut in pieces because a hex escape takes in every hex digit after it: "\x13b"
    // would be read as one escape, not as XOFF and a "b".
    WriteAll(caller, "a\x13" "b\x11" "c");
    EXPECT_EQ(ReadAllBytes(), "abc");
    EXPECT_EQ(SerialPort::ReadByte(), 0);
}

TEST_F(SocketLine, XoffHoldsOutputUntilXon) {
    WriteAll(caller, "\x13");
    // Starts as text that cannot come from the line, so the empty result below proves that the
    // peer thread really looked.
    std::string beforeXon = "unread";
    std::string afterXon;
    std::thread peer([&] {
        // Gives the send time to go wrong: bytes let out despite the XOFF would be in the socket
        // by the time of the Drain.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        beforeXon = Drain(caller);
        WriteAll(caller, "\x11");
        afterXon = ReadExactly(caller, 10);
    });
    SerialPort::SendString("held text\n");
    peer.join();
    EXPECT_EQ(beforeXon, "");
    EXPECT_EQ(afterXon, "held text\n");
}

TEST_F(SocketLine, BufferTakesAtMost2048AndLeavesTheRestToTheKernel) {
    std::string sent;
    for (int i = 0; i < 3000; ++i) sent += char('A' + i % 26);
    WriteAll(caller, sent);
    // This call is what fills the buffer. It takes 2048 of the 3000 bytes, so FIONREAD on the
    // door's end must still count 952; ReadAllBytes then has to refill the buffer to get those, in
    // order.
    ASSERT_EQ(SerialPort::ByteAvailable(), 1);
    int inKernel = -1;
    ASSERT_EQ(ioctl(door, FIONREAD, &inKernel), 0);
    EXPECT_EQ(inKernel, 3000 - 2048);
    EXPECT_EQ(ReadAllBytes(), sent);
}

TEST_F(SocketLine, FlushInputDiscardsTheBufferAndWhatTheKernelHolds) {
    // More than the 2048 bytes the buffer takes, so that after the next call both places hold
    // input and the flush has to empty both.
    WriteAll(caller, std::string(3000, 'x'));
    ASSERT_TRUE(SerialPort::BufferedInput());
    SerialPort::FlushInput();
    int inKernel = -1;
    ASSERT_EQ(ioctl(door, FIONREAD, &inKernel), 0);
    EXPECT_EQ(inKernel, 0);
    EXPECT_EQ(SerialPort::ByteAvailable(), 0);
    // The flush drops what had come before it; a byte sent afterwards is read as usual.
    WriteAll(caller, "n");
    EXPECT_EQ(ReadAllBytes(), "n");
}

// Both rounds use the same dead line. CarrierLost reports the loss by its result, armed or not;
// arming turns the loss into an exception in SendString and ByteAvailable, while ReadByte throws
// in neither round. The "k" sent before the hang-up does not count as available input once the
// line is lost.
TEST_F(SocketLine, PeerGoneThrowsOnlyWhileArmed) {
    WriteAll(caller, "k");
    close(caller);
    caller = -1;
    for (bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armed" : "disarmed");
        SerialPort::ArmCarrierEvent(armed);
        EXPECT_EQ(SerialPort::CarrierLost(), 1);
        if (armed) {
            EXPECT_THROW(SerialPort::SendString("lost"), CarrierLostEvent);
            EXPECT_THROW(SerialPort::ByteAvailable(), CarrierLostEvent);
        } else {
            EXPECT_NO_THROW(SerialPort::SendString("lost"));
            EXPECT_EQ(SerialPort::ByteAvailable(), 0);
        }
        EXPECT_NO_THROW(SerialPort::ReadByte());
    }
}

// The input loop's turn: the wait's poll is the turn's one look at the line. The carrier test after it,
// the read of the key it brought and the first piece of the answer make no look of their own, however
// long the answer took to compose; what came since is the next wait's, and a caller gone meanwhile is
// found by the answer's write.
void WaitsLook() {
    // Does one turn's wait as the input loop would: the port names the descriptors to watch, the
    // poll is made here, and the same array goes back with its results. A time-out passes the
    // check, since only a failed poll gives less than 0.
    pollfd fds[2];
    const int count = SerialPort::LineWaitFds(fds);
    ASSERT_GE(poll(fds, nfds_t(count), 1000), 0);
    SerialPort::LineWaited(fds, count);
}

TEST_F(SocketLine, TheWaitsPollIsTheTurnsOneLookAtTheLine) {
    SerialPort::ArmCarrierEvent(true);
    WriteAll(caller, "\r");
    WaitsLook();
    // Sent after the look, so this byte stays in the kernel. BufferedInput below must answer false
    // although "x" is already there; a true would mean that it had looked at the line again.
    WriteAll(caller, "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // composing the answer
    EXPECT_EQ(SerialPort::CarrierLost(), 0);
    EXPECT_EQ(SerialPort::ReadByte(), '\r');
    EXPECT_EQ(SerialPort::CarrierLost(), 0);
    SerialPort::Queue("the answer");
    EXPECT_FALSE(SerialPort::BufferedInput());  // writes; the caller's next byte is the wait's to find
    EXPECT_EQ(ReadExactly(caller, 10), "the answer");
    WaitsLook();
    EXPECT_EQ(SerialPort::ReadByte(), 'x');

    // The hang-up comes after the last look, so nothing has noticed it yet. Queue only holds the
    // text; the write made by BufferedInput is what meets the closed end and throws.
    close(caller);
    caller = -1;
    SerialPort::Queue("gone");
    EXPECT_THROW(SerialPort::BufferedInput(), CarrierLostEvent);
}

TEST_F(SocketLine, LiveLineNeverThrows) {
    SerialPort::ArmCarrierEvent(true);
    EXPECT_EQ(SerialPort::CarrierLost(), 0);
    EXPECT_NO_THROW(SerialPort::SendString("ok"));
    EXPECT_EQ(SerialPort::ByteAvailable(), 0);
    EXPECT_EQ(ReadExactly(caller, 2), "ok");
}

// Port 0 opens no line. Even with the event armed, a line that is not open counts as closed and
// not as lost: output vanishes, input is empty and nothing throws. A second Close must do no harm
// either. There is no fixture here, so the test disarms the event itself.
TEST(ClosedLine, DoesNothingAndReportsNoLoss) {
    SerialPort::ArmCarrierEvent(true);
    SerialPort::Open(0, SerialPort::kDoorLine);
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_FALSE(SerialPort::IsStdio());
    EXPECT_EQ(SerialPort::InputFd(), -1);
    EXPECT_EQ(SerialPort::OutputFd(), -1);
    EXPECT_NO_THROW(SerialPort::SendString("nowhere"));
    EXPECT_EQ(SerialPort::CarrierLost(), 0);
    EXPECT_EQ(SerialPort::ByteAvailable(), 0);
    EXPECT_EQ(SerialPort::ReadByte(), 0);
    EXPECT_FALSE(SerialPort::BufferedInput());
    SerialPort::Close();
    SerialPort::Close();
    SerialPort::ArmCarrierEvent(false);
}

TEST(LineDevice, UnopenablePathIsDeviceUnavailable) {
    char dir[] = "/tmp/serialtestXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string plainFile = std::string(dir) + "/plain";
    fclose(fopen(plainFile.c_str(), "w"));
    // Three ways to be unusable: no such path, a folder, and a file that can be opened but is no
    // terminal. Each must end in the same error 68 and leave the port closed.
    for (std::string path : {std::string(dir) + "/missing", std::string(dir), plainFile}) {
        SCOPED_TRACE(path);
        setenv("MARLSTONE_COM3", path.c_str(), 1);
        // IsDevice goes by the setting alone: it is true for a path that cannot be opened, and
        // false when the variable is unset or says "stdio".
        EXPECT_TRUE(SerialPort::IsDevice(3));
        try {
            SerialPort::Open(3, SerialPort::kDoorLine);
            ADD_FAILURE() << "opened";
        } catch (const DoorError& e) {
            EXPECT_EQ(e.number, 68);
        }
        EXPECT_FALSE(SerialPort::IsOpen());
    }
    unsetenv("MARLSTONE_COM3");
    EXPECT_FALSE(SerialPort::IsDevice(3));
    setenv("MARLSTONE_COM3", "stdio", 1);
    EXPECT_FALSE(SerialPort::IsDevice(3));
    unsetenv("MARLSTONE_COM3");
    unlink(plainFile.c_str());
    rmdir(dir);
}

// A real terminal pair: the test plays the caller on the master. It also keeps its own descriptor
// on the slave, so the modes can be read before, during and after the port's use of the device.
class PtyLine : public ::testing::Test {
protected:
    int master = -1;
    int slave = -1;
    std::string slaveName;
    termios found{};
    void SetUp() override {
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        slaveName = name;
        // As a BBS might leave it: cooked, echoing, hanging up on close.
        ASSERT_EQ(tcgetattr(slave, &found), 0);
        found.c_cflag |= HUPCL;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &found), 0);
        // Read back after the change, so that later comparisons use what the terminal really took
        // and not what was asked for.
        ASSERT_EQ(tcgetattr(slave, &found), 0);
    }
    void TearDown() override {
        SerialPort::Close();
        SerialPort::ArmCarrierEvent(false);
        unsetenv("MARLSTONE_COM1");
        if (master >= 0) close(master);
        close(slave);
    }
    // Modes belong to the terminal and not to one descriptor, so this sees what the port set
    // through a descriptor of its own.
    termios Now() {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
};

TEST_F(PtyLine, DeviceIsRawWhileOpenAndGivenBackAtClose) {
    setenv("MARLSTONE_COM1", slaveName.c_str(), 1);
    SerialPort::Open(1, SerialPort::kDoorLine);
    ASSERT_TRUE(SerialPort::IsOpen());
    EXPECT_TRUE(SerialPort::IsDevice(1));
    EXPECT_FALSE(SerialPort::IsStdio());
    EXPECT_EQ(SerialPort::InputFd(), SerialPort::OutputFd());
    EXPECT_EQ(fcntl(SerialPort::InputFd(), F_GETFL) & O_NONBLOCK, 0);

    termios raw = Now();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), tcflag_t(CS8));
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    EXPECT_NE(raw.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(raw.c_cflag & HUPCL, 0u);
    EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&found));

    // Raw both ways: no CR to LF on input, no LF to CR LF on output, no line editing.
    WriteAll(master, "\r\x7f\x03");
    // A cooked terminal would have altered each of these: CR would arrive as LF, 0x7f would erase
    // a character and 3 would raise an interrupt.
    EXPECT_EQ(SerialPort::ReadByte(), 13);
    EXPECT_EQ(SerialPort::ReadByte(), 0x7f);
    EXPECT_EQ(SerialPort::ReadByte(), 3);
    // With output processing on, the LF would become CR LF and the fourth byte read would be "b"
    // instead of 0xff.
    SerialPort::SendString("a\nb\xff");
    EXPECT_EQ(ReadExactly(master, 4), "a\nb\xff");

    SerialPort::Close();
    EXPECT_EQ(SerialPort::InputFd(), -1);
    termios back = Now();
    EXPECT_EQ(back.c_iflag, found.c_iflag);
    EXPECT_EQ(back.c_oflag, found.c_oflag);
    EXPECT_EQ(back.c_lflag, found.c_lflag);
    EXPECT_EQ(back.c_cflag, found.c_cflag & ~HUPCL) << "closing the device never hangs up";
    EXPECT_EQ(memcmp(back.c_cc, found.c_cc, sizeof found.c_cc), 0);
}

TEST_F(PtyLine, FlushInputEmptiesTheTerminalsQueue) {
    SerialPort::OpenFds(slave, slave);
    WriteAll(master, "abc");
    int queued = 0;
    // Bytes written to the master may take a moment to reach the slave, so this waits until all
    // three are queued; otherwise the flush could run too early and "c" would turn up after it.
    // "abc" has no line end, so it counts as readable only because OpenFds has turned line editing
    // off.
    for (int tries = 0; tries < 100 && queued < 3; ++tries) {
        pollfd p{slave, POLLIN, 0};
        poll(&p, 1, 100);
        ioctl(slave, FIONREAD, &queued);
    }
    ASSERT_EQ(queued, 3);
    SerialPort::FlushInput();
    EXPECT_EQ(SerialPort::ReadByte(), 0);
    WriteAll(master, "d");
    pollfd p{slave, POLLIN, 0};
    // ReadByte gives 0 when nothing has come yet, so the test waits for the byte first.
    poll(&p, 1, 5000);
    EXPECT_EQ(SerialPort::ReadByte(), 'd');
}

TEST_F(PtyLine, MasterClosedIsCarrierLoss) {
    SerialPort::OpenFds(slave, slave);
    SerialPort::ArmCarrierEvent(true);
    EXPECT_EQ(SerialPort::CarrierLost(), 0);
    close(master);
    master = -1;
    EXPECT_EQ(SerialPort::CarrierLost(), 1);
    EXPECT_THROW(SerialPort::SendString("x"), CarrierLostEvent);
}

// Unlike a path that fails at its first opening (error 68), a device that was open before and is
// now gone does not throw on reopening: the port counts as open with its carrier lost, so the
// session ends as it does for any caller who hangs up.
TEST_F(PtyLine, ReopenOfAVanishedDeviceIsADroppedLine) {
    setenv("MARLSTONE_COM1", slaveName.c_str(), 1);
    SerialPort::Open(1, SerialPort::kDoorLine);
    close(master);
    master = -1;
    SerialPort::Close();
    ASSERT_NO_THROW(SerialPort::Open(1, SerialPort::kDoorLine));
    EXPECT_TRUE(SerialPort::IsOpen());
    EXPECT_EQ(SerialPort::CarrierLost(), 1);
}

// The time watch's re-check, 51 seconds after the last key, on a line device: the caller's bytes already
// taken in and those still in the terminal are all read after it, the modes something changed behind
// the door's back are raw again, and the line goes on both ways. A line found down there is carrier loss.
TEST_F(PtyLine, TheRecheckKeepsWhatTheLineHoldsAndSetsItsModesAgain) {
    FakeClockScope clock;
    ResetSession();
    // Well above the two minutes below which WatchTime ends the session, so only the re-check can
    // act here.
    session.time.minutesLeft = 60;
    session.dropFile.commPort = 1;
    setenv("MARLSTONE_COM1", slaveName.c_str(), 1);
    SerialPort::Open(1, SerialPort::kDoorLine);
    SerialPort::ArmCarrierEvent(true);
    WriteAll(master, "abc");
    pollfd p{slave, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    ASSERT_EQ(SerialPort::ReadByte(), 'a');  // "bc" waits in the line's buffer
    // Plays another program that changes the terminal's modes while the door has it open.
    termios cooked = Now();
    cooked.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);

    int32_t lastActivity = TimeOfDaySeconds() - 51;
    ASSERT_NO_THROW(WatchTime(lastActivity));
    EXPECT_EQ(Now().c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(ReadAllBytes(), "bc");
    WriteAll(master, "d");
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(ReadAllBytes(), "d");
    SerialPort::SendString("e");
    EXPECT_EQ(ReadExactly(master, 1), "e");
    // The re-check must not turn a caller's session into a local one.
    EXPECT_FALSE(session.dropFile.localOnly);

    close(master);
    master = -1;
    EXPECT_THROW(WatchTime(lastActivity), CarrierLostEvent);
}

// The BBS hands the door a pty as its standard input and output.
void RunPtyOnStdioIsRawAndLeftOpenAndBlockingAtClose() {
    // Runs in a forked child, because it replaces descriptors 0 and 1 of the whole process.
    int master, slave;
    REQUIRE(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    termios found{};
    tcgetattr(slave, &found);
    found.c_cflag |= HUPCL;
    tcsetattr(slave, TCSANOW, &found);
    tcgetattr(slave, &found);
    int flagsBefore = fcntl(slave, F_GETFL);
    REQUIRE(dup2(slave, 0) == 0);
    REQUIRE(dup2(slave, 1) == 1);
    setenv("MARLSTONE_COM2", "stdio", 1);
    SerialPort::Open(2, SerialPort::kDoorLine);
    REQUIRE(SerialPort::IsStdio());
    REQUIRE(!SerialPort::IsDevice(2));
    REQUIRE(SerialPort::InputFd() == 0 && SerialPort::OutputFd() == 1);
    termios raw{};
    tcgetattr(0, &raw);
    REQUIRE((raw.c_lflag & ICANON) == 0);
    REQUIRE((raw.c_cflag & HUPCL) == 0);
    WriteAll(master, "\r");
    REQUIRE(SerialPort::ReadByte() == 13);
    SerialPort::SendString("to caller\n");
    REQUIRE(ReadExactly(master, 10) == "to caller\n");
    SerialPort::Close();
    // F_GETFD fails on a closed descriptor, so this shows that Close left both open: they belong
    // to the BBS.
    REQUIRE(fcntl(0, F_GETFD) != -1 && fcntl(1, F_GETFD) != -1);
    REQUIRE(fcntl(0, F_GETFL) == flagsBefore);
    // On standard input and output the modes come back complete, HUPCL included, whereas a device
    // the port opened itself is given back without that bit.
    termios back{};
    tcgetattr(0, &back);
    REQUIRE(back.c_lflag == found.c_lflag && back.c_iflag == found.c_iflag &&
            back.c_oflag == found.c_oflag && back.c_cflag == found.c_cflag);
    _exit(0);
}

// Passes only when the child exits with 0; the empty pattern accepts whatever it wrote to stderr.
TEST(StdioLine, PtyOnStdioIsRawAndLeftOpenAndBlockingAtClose) { EXPECT_EXIT(RunPtyOnStdioIsRawAndLeftOpenAndBlockingAtClose(), ::testing::ExitedWithCode(0), ""); }

// Signal handlers are process-wide and the flag never clears, so these run in a child of their own.
void RunSighupWakesASendHeldByXoff() {
    alarm(20);  // a send that never wakes fails the test instead of hanging it
    SerialPort::InstallLineSignals();
    int fds[2];
    REQUIRE(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    SerialPort::OpenFds(fds[0], fds[0]);
    SerialPort::ArmCarrierEvent(true);
    REQUIRE(SerialPort::CarrierLost() == 0);
    REQUIRE(!SerialPort::LineSignalled());
    WriteAll(fds[1], "\x13");
    // The delay lets the send below reach its wait for an XON, so the signal has to break into
    // that wait.
    std::thread bbs([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(getpid(), SIGHUP);
    });
    bool thrown = false;
    // Caught here and kept as a flag, because an exception that left the function before the join
    // would destroy a running thread and terminate the process.
    try {
        SerialPort::SendString("never sent");
    } catch (const CarrierLostEvent&) {
        thrown = true;
    }
    bbs.join();
    REQUIRE(thrown);
    REQUIRE(SerialPort::LineSignalled());
    REQUIRE(SerialPort::CarrierLost() == 1);
    // The text held by the XOFF must be dropped and not let out when the signal ends the wait.
    REQUIRE(Drain(fds[1]).empty());
    _exit(0);
}

TEST(LineSignals, SighupWakesASendHeldByXoff) { EXPECT_EXIT(RunSighupWakesASendHeldByXoff(), ::testing::ExitedWithCode(0), ""); }

void RunSigtermMarksTheLineDownAndIsPassedToTheChild() {
    // Forked before the handlers are installed, so the child keeps the default action for SIGTERM
    // and dies of it. Its alarm bounds the waitpid below: if the signal is not passed on, the
    // child ends by SIGALRM and the WTERMSIG check fails.
    pid_t child = fork();
    if (child == 0) {
        alarm(20);
        for (;;) pause();
    }
    SerialPort::InstallLineSignals();
    int fds[2];
    REQUIRE(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    SerialPort::OpenFds(fds[0], fds[0]);
    LineSignals::ForwardTo(child);
    kill(getpid(), SIGTERM);
    int status = 0;
    REQUIRE(waitpid(child, &status, 0) == child);
    REQUIRE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    REQUIRE(SerialPort::LineSignalled());
    // The caller's end is still open, so the signal alone has marked the line as down.
    REQUIRE(SerialPort::CarrierLost() == 1);
    // With the event disarmed, a send on the downed line returns quietly, and the caller must
    // receive nothing of it.
    SerialPort::ArmCarrierEvent(false);
    SerialPort::SendString("dropped");
    REQUIRE(Drain(fds[1]).empty());
    _exit(0);
}

TEST(LineSignals, SigtermMarksTheLineDownAndIsPassedToTheChild) { EXPECT_EXIT(RunSigtermMarksTheLineDownAndIsPassedToTheChild(), ::testing::ExitedWithCode(0), ""); }

}  // namespace
