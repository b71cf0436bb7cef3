// Tests of the DOS file stand-ins on real files: name matching, error numbers of real failures,
// rewrites that keep links, modes and old contents, appends, the lock shared between processes, and the
// quiet file test.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <set>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include "TempFolder.h"
#include "dos/DosFiles.h"
#include "errors/Endings.h"
#include "serial/SerialPort.h"

namespace {

constexpr uid_t kNobody = 65534;

// Runs body in a child process and gives back the error number it threw (0: none, 255: something
// else went wrong). The child may drop to an unprivileged user or be held to a file-size limit.
int InChild(const std::function<void()>& body, bool asNobody = false, rlim_t fileSizeLimit = RLIM_INFINITY) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(60);  // a child that hangs is ended and fails the test instead of holding the run
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(254);
        if (fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        try {
            body();
        } catch (const DoorError& e) {
            _exit(e.number);
        } catch (...) {
            _exit(255);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs body in a child that the kernel kills (SIGSYS) at its first call of the system call `nr`, as a
// BBS's SIGKILL can land at any step; true when the child died there. As root the child first drops to
// an unprivileged user, whom a read-only folder stops.
bool KilledAtSystemCall(long nr, const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(254);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(nr), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{sizeof filter / sizeof filter[0], filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(253);
        try {
            body();
        } catch (...) {
            _exit(252);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
}

int ErrorNumberOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const DoorError& e) {
        return e.number;
    }
    return 0;
}

std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

}  // namespace

TEST(DosNames, MatchedWithoutRegardToCase) {
    TempFolder tmp;
    std::filesystem::create_directories("Node1/Sub");
    WriteBytes("Node1/DOOR.SYS", "");
    WriteBytes("Node1/Sub/Deep.Txt", "");
    WriteBytes("aBc", "");
    WriteBytes("ABC", "");
    WriteBytes("abc", "");

    struct Case {
        std::string name, resolved;
    } cases[] = {
        {"node1\\door.sys", "Node1/DOOR.SYS"},
        {"NODE1/SUB/deep.txt", "Node1/Sub/Deep.Txt"},
        {"node1\\NewFile.TXT", "Node1/NewFile.TXT"},    // a new file keeps the name as written
        {"NODE1\\Missing\\X.txt", "Node1/Missing/X.txt"},
        {"./node1/../NODE1/door.sys", "./Node1/../Node1/DOOR.SYS"},
        {"abc", "abc"},                                 // as written comes first
        {"Abc", "ABC"},                                 // else the first in sorted order
        {"C:\\FILES\\NEW.ZIP", "C:/FILES/NEW.ZIP"},     // a drive letter means nothing here
        {tmp.path + "/NODE1\\door.SYS", tmp.path + "/Node1/DOOR.SYS"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveDosName(c.name), c.resolved) << c.name;

    EXPECT_TRUE(DosFileExists("NODE1\\Door.Sys"));
    EXPECT_FALSE(DosFileExists("node1"));  // a folder is not a file
    EXPECT_FALSE(DosFileExists("node1\\dorinfo1.def"));
    EXPECT_FALSE(DosFileExists(std::string("abc\0def", 7)));
}

TEST(DosText, LinesEndWithCrLfLfOrCr) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"one\r\n\r\n\ntwo", {"one", "", "", "two"}},
        {"one\n\rtwo", {"one", "", "two"}},  // LF then CR is two line ends
        {"\r\n", {""}},
        {"one\r\n\x1a", {"one"}},
        {"one\r\n\x1a\x1a\x1a", {"one"}},
        {"a\x1a" "b\r\n", {"a\x1a" "b"}},     // only a mark at the very end is dropped
    };
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.bytes), c.lines) << testing::PrintToString(c.bytes);

    TempFolder tmp;
    WriteBytes("door.sys", "COM1:\n38400\n8");
    EXPECT_EQ(ReadTextLines("DOOR.SYS"), (std::vector<std::string>{"COM1:", "38400", "8"}));
    EXPECT_EQ(ReadWholeFile("Door.Sys"), "COM1:\n38400\n8");
    WriteBytes("file.zip", std::string(1023, 'x'));
    EXPECT_EQ(DosFileLength("FILE.ZIP"), 1023);
}

TEST(DosErrors, RealFailuresGetTheirNumbers) {
    TempFolder tmp;
    std::filesystem::create_directory("folder");
    WriteBytes("plain.txt", "x");
    struct Case {
        const char* what;
        std::function<void()> body;
        int number;
    } cases[] = {
        {"missing file", [] { ReadWholeFile("missing.txt"); }, 53},
        {"missing file's length", [] { DosFileLength("missing.zip"); }, 53},
        {"missing folder", [] { ReadWholeFile("nofolder\\missing.txt"); }, 76},
        {"file where a folder should be", [] { ReadWholeFile("plain.txt\\x"); }, 76},
        {"rewrite in a missing folder", [] { RewriteFile("nofolder/new.txt", "x"); }, 76},
        {"append in a missing folder", [] { AppendToFile("nofolder/new.txt", "x"); }, 76},
        {"folder read as a file", [] { ReadWholeFile("folder"); }, 75},
        {"folder rewritten as a file", [] { RewriteFile("FOLDER", "x"); }, 75},
        {"name too long", [] { ReadWholeFile(std::string(300, 'n')); }, 64},
        {"empty name", [] { ReadWholeFile(""); }, 64},
        {"zero byte in a name", [] { AppendToFile(std::string("plain.txt\0x", 11), "y"); }, 64},
        {"full disk", [] { AppendToFile("/dev/full", "line\r\n"); }, 61},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorNumberOf(c.body), c.number) << c.what;
    EXPECT_EQ(ReadBytes("plain.txt"), "x");
    EXPECT_FALSE(PathExists("plain.txt\\x") || PathExists("nofolder"));
}

TEST(DosRewrite, ReplacesWholeKeepingModeOwnerAndLinks) {
    TempFolder tmp;
    umask(022);
    std::filesystem::create_directory("shared");
    WriteBytes("shared/trovd.dat", "old line\r\n");
    chmod("shared/trovd.dat", 0640);
    symlink("shared/trovd.dat", "trovd.dat");
    symlink("shared/later.dat", "later.dat");  // the link exists before its file does

    RewriteFile("TROVD.DAT", "new line\r\n");
    RewriteFile("later.dat", "first\r\n");
    RewriteFile("fresh.txt", "");

    struct stat st {};
    ASSERT_EQ(lstat("trovd.dat", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes("shared/trovd.dat"), "new line\r\n");
    ASSERT_EQ(stat("shared/trovd.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(lstat("later.dat", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes("shared/later.dat"), "first\r\n");
    ASSERT_EQ(stat("fresh.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // a new file as any program of this user would make it
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(FolderEntries("shared"), (std::set<std::string>{"trovd.dat", "later.dat"}));

    if (geteuid() == 0) {
        ASSERT_EQ(chown("shared/trovd.dat", kNobody, kNobody), 0);
        RewriteFile("trovd.dat", "third\r\n");
        ASSERT_EQ(stat("shared/trovd.dat", &st), 0);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNobody);
    }
}

TEST(DosRewrite, FailureLeavesTheOldFileAndNoTemporary) {
    TempFolder tmp;
    WriteBytes("record.txt", "old\r\n");
    WriteBytes("list.dat", "old\r\n");
    const std::string big(100, 'n');

    EXPECT_EQ(InChild([&] { RewriteFile("record.txt", big); }, false, 8), 61);
    EXPECT_EQ(ReadBytes("record.txt"), "old\r\n");
    // The disk takes part of the line; the part is taken back.
    EXPECT_EQ(InChild([&] { AppendToFile("list.dat", big); }, false, 10), 61);
    EXPECT_EQ(ReadBytes("list.dat"), "old\r\n");
    EXPECT_EQ(FolderEntries("."), (std::set<std::string>{"record.txt", "list.dat"}));
}

TEST(DosRewrite, ReadOnlyFolderRewritesAWritableFileInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder the test user cannot write";
    TempFolder tmp;
    std::filesystem::create_directory("ro");
    WriteBytes("ro/notice.txt", "an older and longer notice\r\n");
    WriteBytes("ro/theirs.txt", "theirs\r\n");
    WriteBytes("ro/secret.txt", "secret\r\n");
    chmod("ro/notice.txt", 0666);
    chmod("ro/theirs.txt", 0644);
    chmod("ro/secret.txt", 0600);
    chmod("ro", 0755);
    struct stat before {}, after {};
    stat("ro/notice.txt", &before);

    EXPECT_EQ(InChild([] { RewriteFile("ro/NOTICE.TXT", "new\r\n"); }, true), 0);
    EXPECT_EQ(InChild([] { RewriteFile("ro/theirs.txt", "mine\r\n"); }, true), 70);
    EXPECT_EQ(InChild([] { ReadWholeFile("ro/secret.txt"); }, true), 70);
    EXPECT_EQ(InChild([] { AppendToFile("ro/new.txt", "x"); }, true), 70);

    EXPECT_EQ(ReadBytes("ro/notice.txt"), "new\r\n");
    stat("ro/notice.txt", &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes("ro/theirs.txt"), "theirs\r\n");
    EXPECT_EQ(FolderEntries("ro"), (std::set<std::string>{"notice.txt", "theirs.txt", "secret.txt"}));
}

// The rewrite in place (a writable file in a folder that takes no new one) killed at each of its steps:
// the file reads as the old text or as the new one, never the new lines followed by the old file's tail,
// nor the old text followed by the room taken for a longer one.
TEST(DosRewrite, InPlaceRewriteKilledAtAnyStepLeavesOldOrNew) {
    TempFolder tmp;
    std::string longer, shorter;
    for (int n = 1; n <= 95; ++n) longer += "an old line of the file as the BBS wrote it, " + std::to_string(n) + "\r\n";
    for (int n = 1; n <= 52; ++n) shorter += "line " + std::to_string(n) + "\r\n";
    const struct {
        const char* what;
        const std::string& before;
        const std::string& written;
        long killedAt;
        bool becomesNew;
    } cases[] = {
        {"shorter text, killed at the cut", longer, shorter, SYS_ftruncate, true},
        {"shorter text, killed at its sync", longer, shorter, SYS_fsync, true},
        {"shorter text, killed at the write", longer, shorter, SYS_pwrite64, false},
        {"longer text, killed at the write", shorter, longer, SYS_pwrite64, false},
    };
    std::filesystem::create_directory("ro");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chmod("ro", 0755);
        WriteBytes("ro/DOOR.SYS", c.before);
        chmod("ro/DOOR.SYS", 0666);
        chmod("ro", 0555);
        EXPECT_TRUE(KilledAtSystemCall(c.killedAt, [&] { RewriteFile("ro/door.sys", c.written); }));
        EXPECT_EQ(FolderEntries("ro"), std::set<std::string>{"DOOR.SYS"});
        const std::string left = ReadBytes("ro/DOOR.SYS");
        if (c.becomesNew) {
            EXPECT_EQ(ReadTextLines("ro/DOOR.SYS").size(), 52u);
            EXPECT_TRUE(ReadTextLines("ro/DOOR.SYS") == SplitLines(c.written));
            EXPECT_TRUE(left.starts_with(c.written));
        } else {
            EXPECT_TRUE(left == c.before) << left.size() << " bytes left of " << c.before.size();
        }
        EXPECT_EQ(InChild([&] { RewriteFile("ro/door.sys", c.written); }, geteuid() == 0), 0);
        EXPECT_TRUE(ReadBytes("ro/DOOR.SYS") == c.written);
    }
    chmod("ro", 0755);
}

TEST(DosAppend, AddsToTheEndAndCreatesAMissingFile) {
    TempFolder tmp;
    umask(022);
    WriteBytes("TROVD.DAT", "first\r\n");
    AppendToFile("trovd.dat", "second\r\n");
    AppendToFile("marlst.err", "one\r\n");
    AppendToFile("marlst.err", "two\r\n");
    EXPECT_EQ(ReadBytes("TROVD.DAT"), "first\r\nsecond\r\n");
    EXPECT_EQ(ReadBytes("marlst.err"), "one\r\ntwo\r\n");
    struct stat st {};
    stat("marlst.err", &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Each process rewrites the whole file from what it read, as the bulletin is made from the list; a
// lock that did not hold, or that a rewrite left on the old file, loses lines.
TEST(DosLock, TwoProcessesLoseNoLine) {
    TempFolder tmp;
    WriteBytes("list.dat", "");
    symlink("list.dat", "link.dat");
    const int kLines = 200;
    auto writer = [&](const std::string& name, const std::string& tag) {
        return [=] {
            for (int i = 0; i < kLines; ++i)
                WithFileLock(name, [&] {
                    std::string text = ReadWholeFile(name);
                    RewriteFile(name, text + tag + std::to_string(i) + "\r\n");
                });
        };
    };
    pid_t a = fork();
    if (a == 0) _exit(InChild(writer("list.dat", "a")));
    int fromB = InChild(writer("LINK.DAT", "b"));
    int status = 0;
    waitpid(a, &status, 0);
    EXPECT_EQ(fromB, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::vector<std::string> lines = ReadTextLines("list.dat");
    std::set<std::string> unique(lines.begin(), lines.end());
    EXPECT_EQ(lines.size(), size_t(2 * kLines));
    EXPECT_EQ(unique.size(), size_t(2 * kLines));
    EXPECT_TRUE(unique.count("a199") && unique.count("b199"));
}

TEST(DosLock, NestedLockAndAppendInsideDoNotWaitForThemselves) {
    TempFolder tmp;
    int result = InChild([] {
        WithFileLock("list.dat", [] {
            WithFileLock("LIST.DAT", [] { AppendToFile("list.dat", "x\r\n"); });
        });
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes("list.dat"), "x\r\n");
}

namespace {

// What is not a regular file is refused at once, whatever the operation: a pipe nobody writes to
// would hold open() for good, a device never ends; a regular file past the bound of whole-file reads
// is no drop file or configuration either.
TEST(DosFiles, PipesDevicesAndHugeFilesAreBadFilesFoundWithoutBlocking) {
    TempFolder tmp;
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    WriteBytes("huge.sys", "");
    ASSERT_EQ(truncate("huge.sys", (off_t(64) << 20) + 1), 0);  // sparse: no disk is filled
    const struct {
        const char* what;
        std::function<void()> body;
    } cases[] = {
        {"pipe read whole", [] { ReadWholeFile("PIPE"); }},
        {"pipe's length", [] { DosFileLength("pipe"); }},
        {"pipe rewritten", [] { RewriteFile("pipe", "x\r\n"); }},
        {"pipe appended to", [] { AppendToFile("pipe", "x\r\n"); }},
        {"pipe locked", [] { WithFileLock("pipe", [] {}); }},
        {"endless device read whole", [] { ReadWholeFile("/dev/zero"); }},
        {"random device read whole", [] { ReadWholeFile("/dev/urandom"); }},
        {"file past the bound", [] { ReadWholeFile("huge.sys"); }},
    };
    for (const auto& c : cases) EXPECT_EQ(InChild(c.body), 75) << c.what;
}

// A process that hangs holding the list's lock: once the line signals have come (the BBS's hang-up),
// the wait ends within a second and says which file it could not have.
TEST(DosLock, StaleHolderCannotKeepTheDoorPastAHangUp) {
    TempFolder tmp;
    WriteBytes("trovd.dat", "");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open("trovd.dat", O_RDWR);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    int result = InChild([] {
        SerialPort::InstallLineSignals();
        struct itimerval hangUpSoon {};
        hangUpSoon.it_value.tv_usec = 200000;
        signal(SIGALRM, [](int) { raise(SIGHUP); });
        setitimer(ITIMER_REAL, &hangUpSoon, nullptr);
        try {
            WithFileLock("TROVD.DAT", [] { AppendToFile("trovd.dat", "never\r\n"); });
        } catch (const FileLocked& locked) {
            if (locked.path == "trovd.dat") throw DoorError{99};
        }
    });
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(result, 99);
    EXPECT_EQ(ReadBytes("trovd.dat"), "");
}

// Rewrites killed midway leave their temporary files; the next rewrite of the file removes those whose
// writer is gone and leaves a live writer's alone.
TEST(DosRewrite, LeftoversOfDeadWritersAreRemoved) {
    TempFolder tmp;
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string gone = ".lastcall.txt." + std::to_string(dead) + ".7123.tmp";
    const std::string live = ".lastcall.txt." + std::to_string(getppid()) + ".2456.tmp";
    const std::string other = ".trovd.bbs." + std::to_string(dead) + ".1001.tmp";
    for (const std::string& name : {gone, live, other}) WriteBytes(name, "half");
    RewriteFile("lastcall.txt", "notice\r\n");
    EXPECT_EQ(FolderEntries("."), (std::set<std::string>{"lastcall.txt", live, other}));
}

// One name for a file that is locked, appended to and read: in a folder that cannot be listed a name
// that is there as written is found; one that would need the listing is an error, never a new file.
TEST(DosNames, ResolvedOnceOrAnErrorInAFolderThatCannotBeListed) {
    TempFolder tmp;
    std::filesystem::create_directory("node");
    WriteBytes("node/trovd.dat", "line\r\n");
    WriteBytes("node/OTHER.DAT", "line\r\n");
    chmod("node", 0333);
    EXPECT_EQ(InChild([] {
                  if (ResolveDosNameOnce("node/trovd.dat") != "node/trovd.dat") throw DoorError{98};
                  ResolveDosNameOnce("node/other.dat");
              },
              /*asNobody=*/true),
              70);
    chmod("node", 0755);
    EXPECT_EQ(ResolveDosNameOnce("NODE/other.dat"), "node/OTHER.DAT");
}

struct FileExistsTest : ::testing::Test {
    std::string folder;
    void SetUp() override {
        char pattern[] = "/tmp/fileexistsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
    }
    void Create(const std::string& path) { std::ofstream(path) << "x"; }
};

TEST_F(FileExistsTest, OpensReadableFilesQuietly) {
    Create(folder + "/sendform.txt");
    mkdir((folder + "/sub").c_str(), 0755);
    mkfifo((folder + "/pipe").c_str(), 0644);
    struct Case {
        std::string name;
        bool answer;
    } cases[] = {
        {folder + "/sendform.txt", true},
        {folder + "/SENDFORM.TXT", true},  // DOS names ignore letter case
        {folder + "/missing.txt", false},
        {folder + "/nofolder/sendform.txt", false},
        {folder + "/sub", false},   // a folder is no file
        {folder + "/pipe", true}, // answers at once although nobody writes
        {"", false},
        {std::string("\0x", 2), false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.answer) << c.name;
}

TEST_F(FileExistsTest, ALongNameIsTriedAsItsFirst79Characters) {
    std::string name = folder + "/";
    name += std::string(79 - name.size(), 'a');
    ASSERT_EQ(name.size(), 79u);
    Create(name);
    EXPECT_TRUE(FileExists(name + std::string(21, 'b')));
    EXPECT_FALSE(FileExists(name.substr(0, 78) + "b" + std::string(21, 'a')));
}

}  // namespace
