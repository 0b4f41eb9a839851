// ondrilo-index within a user's limits and on file systems that are not
// kind: Debian's open-file limit and far less, one CPU, names the user left
// out never opened, and a stop while a read never answers. The real
// program as a child, every way its read-ahead goes (on every CPU: the
// reader threads; on one: the ring).

#include "cli_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using ondrilo::test::Launch;
using ondrilo::test::markedWithin;
using ondrilo::test::Ran;
using ondrilo::test::readFile;
using ondrilo::test::runProgram;
using ondrilo::test::TempTree;

namespace {

Ran runIndexWith(const std::vector<std::string>& args, const Launch& launch)
{
    std::vector<std::string> argv = {ondrilo::test::kIndex};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, launch);
}

// Far beyond any machine: past it a test fails, it does not hang.
constexpr int kLongest = 60000;

struct Way {
    const char* name;
    bool oneCpu;
};
const Way kWays[] = {{"every CPU", false}, {"one CPU", true}};

// Why no FUSE file system of the tests' own can be mounted here, if not.
const char* whyNoFileSystemOfOurOwn()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "no /dev/fuse here to mount a file system of the test's own";
    if (std::system("/usr/bin/python3 -c 'import fusepy' 2>/dev/null") != 0)
        return "python3-fusepy is not installed";
    return nullptr;
}

// One of the tests' FUSE servers (tests/cli/NAME), once it has mounted its
// file system and said so in `markers`; none where it did not.
std::optional<pid_t> serveFileSystem(const std::string& name, const std::vector<std::string>& args,
                                     const std::string& markers)
{
    std::vector<std::string> argv = {"/usr/bin/python3", ONDRILO_TESTS_SOURCE "/cli/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t server = ondrilo::test::startProgram(argv);
    if (server <= 0)
        return std::nullopt;
    if (markedWithin(markers, "mounted"))
        return server;
    ::kill(server, SIGKILL);
    ondrilo::test::waitForProgram(server);
    return std::nullopt;
}

}  // namespace

TEST(Limits, UnderAnOpenFileLimitOf64OrDebiansDefaultOrA64KiBStackThePageIsTheOneAnUnlimitedRunWrites)
{
    // 1,500 folders below 50, a page each: far more folders than
    // descriptors. A stack of 64 KiB is also each reader thread's.
    TempTree t;
    for (int d = 0; d < 1500; ++d)
        t.file("r/g" + std::to_string(d / 30) + "/d" + std::to_string(d) + "/p.htm", "<TITLE>p</TITLE>");
    Launch unlimited;
    unlimited.directory = t.root();
    const Ran whole = runIndexWith({"-q", "-r", "-o", "whole.html", "r"}, unlimited);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const struct {
        const char* what;
        long openFiles;
        long stackBytes;
    } limits[] = {{"64 open files", 64, -1}, {"1024 open files", 1024, -1}, {"a 64 KiB stack", -1, 64 * 1024}};
    for (const Way& way : kWays) {
        for (const auto& [what, openFiles, stackBytes] : limits) {
            Launch launch = unlimited;
            launch.openFiles = openFiles;
            launch.stackBytes = stackBytes;
            launch.oneCpu = way.oneCpu;
            const Ran cut = runIndexWith({"-q", "-r", "-o", "cut.html", "r"}, launch);
            EXPECT_EQ(cut.status, 0) << way.name << ", " << what << ": " << cut.err.substr(0, 300);
            EXPECT_EQ(cut.err, "") << way.name << ", " << what;
            EXPECT_EQ(readFile(t.path("cut.html")), readFile(t.path("whole.html"))) << way.name << ", " << what;
        }
    }
}

TEST(Limits, ANameLeftOutIsNeverOpened)
{
    // An inotify watch on every folder sees each open: none of a file that
    // -x or the mask leaves out, by the run's readers, its ring or itself.
    TempTree t;
    for (int d = 0; d < 20; ++d) {
        for (const char* name : {"a.htm", "secret.htm", "secret-too.htm", "b.txt", "c.htm"})
            t.file("r/d" + std::to_string(d) + "/" + name, "<TITLE>t</TITLE>");
    }
    for (const Way& way : kWays) {
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        for (int d = 0; d < 20; ++d)
            ASSERT_GE(::inotify_add_watch(watch, t.path("r/d" + std::to_string(d)).c_str(), IN_OPEN), 0);
        Launch launch;
        launch.directory = t.root();
        launch.oneCpu = way.oneCpu;
        const Ran ran = runIndexWith({"-q", "-r", "-x", "secret*", "-m", "*.htm", "-o", "page.html", "r"}, launch);
        EXPECT_EQ(ran.status, 0) << way.name << ran.err;
        std::size_t opens = 0;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->len == 0)
                    continue;  // a folder itself, listed
                const std::string name = e->name;
                EXPECT_TRUE(name == "a.htm" || name == "c.htm") << way.name << ": " << name << " was opened";
                ++opens;
            }
        }
        ::close(watch);
        EXPECT_GE(opens, 40u) << way.name;
    }
}

TEST(Limits, UnderAnAddressSpaceLimitTheReadersLeaveTheRunWhatItNeeds)
{
    // ulimit -v: a little more than a run on one CPU needs is enough on
    // every CPU too, whatever the readers would reserve (a heap of its own
    // for each, 64 MiB of address space, and a stack). No sanitizer's build
    // runs under such a limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory fits under no address-space limit";
#else
    TempTree t;
    for (int d = 0; d < 1900; ++d) {
        for (int f = 0; f < 5; ++f)
            t.file("r/g" + std::to_string(d / 40) + "/d" + std::to_string(d) + "/p" + std::to_string(f) + ".htm",
                   "<TITLE>page " + std::to_string(d * 5 + f) + "</TITLE>");
    }
    Launch unlimited;
    unlimited.directory = t.root();
    unlimited.environment = {"LC_ALL=C"};
    const Ran whole = runIndexWith({"-q", "-r", "r"}, unlimited);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto runUnder = [&](long mebibytes, bool oneCpu) {
        Launch limited = unlimited;
        limited.addressSpace = mebibytes << 20;
        limited.oneCpu = oneCpu;
        return runIndexWith({"-q", "-r", "r"}, limited);
    };
    long least = 8;
    while (least < 1024 && runUnder(least, true).status != 0)
        least += 8;
    ASSERT_LT(least, 1024);
    // The readers' own room: their stacks, and the titles they hold ahead
    // (at most 4 MiB), with what the heap keeps beside them.
    for (long mebibytes = least + 16; mebibytes <= least + 160; mebibytes += 8) {
        const Ran ran = runUnder(mebibytes, false);
        EXPECT_EQ(ran.status, 0) << mebibytes << " MiB (one CPU needs " << least << "): " << ran.err;
        EXPECT_EQ(ran.out, whole.out) << mebibytes << " MiB";
    }
#endif
}

TEST(Limits, AFileOnAShareChangedOnceItWasReadAheadGivesItsNewTitle)
{
    // A FUSE folder that keeps its files' facts in the kernel's cache for an
    // hour and tells of a new f5.htm once it was read (another machine's
    // change): the program reads nothing of a FUSE folder itself where a
    // reader can, so a reader reads f5.htm ahead, and at its turn the
    // facts the kernel keeps are still the old ones; the server's are not.
    if (const char* why = whyNoFileSystemOfOurOwn())
        GTEST_SKIP() << why;
    for (const Way& way : kWays) {
        TempTree t;
        const std::string mount = t.dir("mnt"), markers = t.dir("markers");
        const std::optional<pid_t> mounted = serveFileSystem("changed_on_read_fs.py", {mount, markers}, markers);
        if (!mounted)
            GTEST_SKIP() << "this machine would not mount the test's file system";
        const pid_t server = *mounted;
        Launch launch;
        launch.directory = t.root();
        launch.oneCpu = way.oneCpu;
        const Ran run = runIndexWith({"-q", "mnt"}, launch);
        EXPECT_EQ(run.status, 0) << way.name << ": " << run.err;
        EXPECT_NE(run.out.find("f5.htm\">NEW</A>"), std::string::npos) << way.name << ":\n" << run.out;
        EXPECT_EQ(ondrilo::test::countOf(run.out, ">old</A>"), 7u) << way.name;
        ::kill(server, SIGTERM);
        ondrilo::test::waitForProgram(server);
        ::umount2(mount.c_str(), MNT_DETACH);
    }
}

TEST(Limits, AStopWhileAReadNeverAnswersEndsTheRunAtOnce)
{
    // A FUSE folder whose never.htm never answers a read: a reader waits in
    // it (the program reads nothing of a FUSE folder itself where a reader
    // can), and the run comes to it and waits too. SIGINT then ends the run
    // by the signal, and nothing is written.
    if (const char* why = whyNoFileSystemOfOurOwn())
        GTEST_SKIP() << why;
    // The file that never answers last in name order, or first, or first
    // through a link from a local folder.
    struct Case {
        Way way;
        const char* never;
        bool throughALink;
    };
    for (const auto& [way, never, throughALink] :
         {Case{kWays[0], "never.htm", false}, Case{kWays[1], "never.htm", false}, Case{kWays[0], "0never.htm", false},
          Case{kWays[1], "0never.htm", false}, Case{kWays[0], "0never.htm", true},
          Case{kWays[1], "0never.htm", true}}) {
        TempTree t;
        const std::string mount = t.dir("mnt"), markers = t.dir("markers");
        t.file("local/b.htm", "<TITLE>b</TITLE>");
        std::filesystem::create_symlink(mount + "/0never.htm", t.path("local/0link.htm"));
        const std::optional<pid_t> mounted = serveFileSystem("never_answers_fs.py", {mount, markers, never}, markers);
        if (!mounted)
            GTEST_SKIP() << "this machine would not mount the test's file system";
        const pid_t server = *mounted;
        Launch launch;
        launch.directory = t.root();
        launch.oneCpu = way.oneCpu;
        const pid_t run = ondrilo::test::startProgram(
            {ondrilo::test::kIndex, "-q", "-r", "-o", "page.html", throughALink ? "local" : "mnt"}, launch);
        EXPECT_TRUE(markedWithin(markers, "asked")) << way.name;
        ::kill(run, SIGINT);
        // A pidfd is readable once the run has ended.
        const int ends = static_cast<int>(::syscall(SYS_pidfd_open, run, 0));
        pollfd end{ends, POLLIN, 0};
        int status = 0;
        const bool ended = ::poll(&end, 1, kLongest) == 1 && ::waitpid(run, &status, 0) == run;
        ::close(ends);
        EXPECT_TRUE(ended) << way.name << " " << never << ": the run did not stop";
        if (ended) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << way.name;
        }
        EXPECT_FALSE(std::filesystem::exists(t.path("page.html"))) << way.name;
        // The server goes first: a run stuck in the kernel ends with it.
        ::kill(server, SIGKILL);
        ondrilo::test::waitForProgram(server);
        ::umount2(mount.c_str(), MNT_DETACH);
        if (!ended) {
            ::kill(run, SIGKILL);
            ondrilo::test::waitForProgram(run);
        }
    }
}
