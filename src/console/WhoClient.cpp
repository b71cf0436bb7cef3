// The sessions listed: every folder's console socket reached as `--attach` reaches it (the same trust),
// a "who" sent on each connection at once, and the answers awaited together until one shared deadline,
// so that a door that is busy (in a transfer) or a listener that never answers costs no more than that.
// A socket file nobody listens on is no session.
#include "console/WhoClient.h"

#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Cp437.h"
#include "base/Monotonic.h"
#include "console/ConsoleProtocol.h"
#include "console/ConsoleReach.h"

namespace {

// Every door asked has this long in all, from the first connection on.
constexpr int64_t kAnswerWaitNs = 900'000'000;

enum class State { Asking, Answered, Busy, NoSession, Failed };

struct Asked {
    std::string folder;
    State state = State::NoSession;
    int fd = -1;
    console::SessionFacts facts;
};

// A folder right below the current one: a directory, or a link to one.
bool IsFolder(const dirent& entry) {
    if (std::strcmp(entry.d_name, ".") == 0 || std::strcmp(entry.d_name, "..") == 0) return false;
    struct stat st {};
    return stat(entry.d_name, &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> FoldersHere() {
    std::vector<std::string> below;
    if (DIR* dir = opendir(".")) {
        while (const dirent* entry = readdir(dir))
            if (IsFolder(*entry)) below.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(below.begin(), below.end());
    below.insert(below.begin(), ".");
    return below;
}

void Complain(const std::string& text) { fputs(("trovander: " + text + "\n").c_str(), stderr); }

// The folder reached and asked; on a failure the line that says why. A folder found by looking below
// the current one that cannot be looked into is not a node folder of this user's: it is passed over.
State Ask(Asked& asked, bool named) {
    console::Reached reached = console::ReachConsole(asked.folder, /*wait=*/false);
    const std::string cannot = "cannot ask " + asked.folder + ": ";
    switch (reached.how) {
        case console::Reach::Connected: break;
        case console::Reach::NoSession: return State::NoSession;
        case console::Reach::Busy: return State::Busy;
        case console::Reach::NoFolder:
        case console::Reach::NotLookedAt:
            if (!named) return State::NoSession;
            Complain(asked.folder + ": " + strerror(reached.error));
            return State::Failed;
        case console::Reach::NoSocket:
        case console::Reach::NotConnected: Complain(cannot + strerror(reached.error)); return State::Failed;
        case console::Reach::Untrusted:
            Complain(cannot + "its socket belongs to neither you nor the folder's owner");
            return State::Failed;
    }
    asked.fd = reached.fd;
    // A door that has not taken the connection yet finds the question waiting when it does.
    if (send(asked.fd, console::kWho, std::strlen(console::kWho), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
        return errno == EAGAIN ? State::Busy : State::NoSession;
    return State::Asking;
}

// The door's answer on a connection that is ready.
State TakeAnswer(Asked& asked) {
    char bytes[console::kMessageLimit];
    ssize_t got = recv(asked.fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return State::Asking;
    // Gone without a word: the session ended just now.
    if (got <= 0) return State::NoSession;
    console::Message message = console::ParseMessage(std::string(bytes, size_t(got)));
    if (message.word == console::kSession && console::ParseFacts(message.rest, asked.facts)) return State::Answered;
    Complain("cannot ask " + asked.folder + ": " +
             (message.word == console::kRefused ? message.rest : "the door's answer was not understood"));
    return State::Failed;
}

// Until every door asked has answered or the deadline has passed; those still asked are busy.
void AwaitAnswers(std::vector<Asked>& all, int64_t deadline) {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Asked*> waiting;
        for (Asked& asked : all)
            if (asked.state == State::Asking) {
                fds.push_back({asked.fd, POLLIN, 0});
                waiting.push_back(&asked);
            }
        const int64_t left = deadline - MonotonicNs();
        if (fds.empty() || left <= 0) break;
        if (poll(fds.data(), nfds_t(fds.size()), int(left / 1'000'000) + 1) < 0 && errno != EINTR) break;
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents) waiting[i]->state = TakeAnswer(*waiting[i]);
    }
    for (Asked& asked : all) {
        if (asked.state == State::Asking) asked.state = State::Busy;
        if (asked.fd >= 0) close(asked.fd);
        asked.fd = -1;
    }
}

std::string Left(std::string text, size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string Right(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// The caller's name as the PC shows it: every byte a glyph, so no byte of it can steer this terminal.
std::string ShownName(const std::string& cp437) {
    std::string shown;
    for (unsigned char byte : cp437) shown += Utf8(Cp437ToUnicode(byte));
    return shown;
}

std::string Row(const std::string& node, const std::string& caller, const std::string& left,
                const std::string& screen, const std::string& since, const std::string& folder) {
    return Right(node, 4) + "  " + caller + "  " + Right(left, 4) + "  " + Left(screen, 9) + "  " +
           Left(since, 5) + "  " + folder + "\n";
}

constexpr size_t kCallerWidth = 24;

std::string SessionRow(const Asked& asked) {
    if (asked.state == State::Busy)
        return Row("?", Left("(no answer: busy)", kCallerWidth), "?", "?", "?", asked.folder);
    const console::SessionFacts& facts = asked.facts;
    char since[8];
    snprintf(since, sizeof since, "%02d:%02d", facts.startMinute / 60 % 24, facts.startMinute % 60);
    return Row(std::to_string(facts.node), ShownName(Left(facts.caller, kCallerWidth)),
               std::to_string(facts.minutesLeft), facts.screen, since, asked.folder);
}

// Room for a connection to every node at once, as far as this user's hard limit allows.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int ListSessions(const std::vector<std::string>& folders) {
    RaiseOpenFileLimit();
    const bool named = !folders.empty();
    std::vector<Asked> all;
    for (const std::string& folder : named ? folders : FoldersHere()) {
        all.emplace_back();
        all.back().folder = folder;
    }
    const int64_t deadline = MonotonicNs() + kAnswerWaitNs;
    for (Asked& asked : all) asked.state = Ask(asked, named);
    AwaitAnswers(all, deadline);

    std::string rows;
    bool failed = false;
    for (const Asked& asked : all) {
        failed = failed || asked.state == State::Failed;
        if (asked.state == State::Answered || asked.state == State::Busy) rows += SessionRow(asked);
    }
    if (rows.empty())
        fputs("no session is running\n", stdout);
    else
        fputs((Row("NODE", Left("CALLER", kCallerWidth), "LEFT", "SCREEN", "SINCE", "FOLDER") + rows).c_str(), stdout);
    return failed ? 1 : 0;
}
