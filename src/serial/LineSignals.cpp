// The hang-up signals' handlers, shared by the door's line, its command interpreter and dsz.
#include "serial/LineSignals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>

namespace LineSignals {
namespace {

volatile sig_atomic_t received = 0;
volatile sig_atomic_t forwardChild = 0;

extern "C" void OnLineSignal(int signalNumber) {
    // kill may set errno, and the code this signal interrupted may be about to read its own.
    int savedErrno = errno;
    // SIGTERM then SIGHUP leaves SIGHUP here; SIGHUP then SIGTERM leaves SIGHUP too.
    if (received == 0 || signalNumber == SIGHUP) received = signalNumber;
    // Read once, so that the test and the kill see the same pid; 0 or a negative number would make
    // kill signal a whole process group.
    pid_t child = forwardChild;
    if (child > 0) kill(child, signalNumber);
    errno = savedErrno;
}

}  // namespace

void IgnoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

void Install(Interrupted interrupted) {
    struct sigaction action {};
    action.sa_handler = OnLineSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = interrupted == Interrupted::restartCalls ? SA_RESTART : 0;
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    IgnoreBrokenPipe();
}

int Received() { return received; }

void ForwardTo(pid_t child) { forwardChild = child; }

void SetTtyModes(int fd, const termios& settings) {
    sigset_t ttou, previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &previous);
    tcsetattr(fd, TCSANOW, &settings);
    // The mask goes back as it was found, not simply unblocked, so a caller already holding
    // SIGTTOU still holds it.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace LineSignals
