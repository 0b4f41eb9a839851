// ondrilo-index as a script runs it: the real program, real trees.

#include "cli_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ondrilo::test::kIndex;
using ondrilo::test::Ran;
using ondrilo::test::readFile;
using ondrilo::test::runIndex;
using ondrilo::test::runProgram;
using ondrilo::test::TempTree;

namespace {

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A moment in the first system call of the given kind that the program's
// main thread makes (with the first argument given, when one is): as the
// call is made, or as it returns.
struct SystemCallPoint {
    std::vector<long> calls;  // the numbers that count as that call
    std::optional<std::uint64_t> firstArgument;
    bool atReturn = false;
};

void* traceValue(long value)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
}

// Follows a program started traced to `point`, sends its main thread
// `signal` there and lets it run on untraced; how it ended. The signal is
// delivered as that call returns, before the program goes on, so the
// moment is the same on any machine. The program's other threads are not
// traced.
ondrilo::test::Ended signalledAt(pid_t pid, const SystemCallPoint& point, int signal)
{
    int status = 0;
    // Stopped at its start.
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, traceValue(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) != 0) {
        ADD_FAILURE() << "the program could not be traced";
        ::kill(pid, SIGKILL);
        return ondrilo::test::waitForProgram(pid);
    }
    int handOn = 0;  // a signal the program was sent meanwhile
    bool inCall = false;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, traceValue(handOn));
        handOn = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
            ADD_FAILURE() << "the program ended before the system call";
            return {};
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            handOn = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, traceValue(sizeof info), &info);
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            inCall = std::find(point.calls.begin(), point.calls.end(), static_cast<long>(info.entry.nr)) !=
                         point.calls.end() &&
                     (!point.firstArgument || info.entry.args[0] == *point.firstArgument);
            if (inCall && !point.atReturn)
                break;
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
            if (inCall && point.atReturn)
                break;
            inCall = false;
        }
    }
    ::syscall(SYS_tgkill, pid, pid, signal);
    ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    return ondrilo::test::waitForProgram(pid);
}

}  // namespace

TEST(IndexCommand, WritesThePageToStandardOutputAndSaysNothingWhenAllIsWell)
{
    TempTree t;
    t.file("web/a.htm", "<html><TITLE>Alpha</TITLE>");
    t.file("web/b c.txt", "plain");
    const Ran ran = runIndex({"web"}, t.root());
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out.substr(0, 8), "<HTML>\r\n");
    EXPECT_NE(
        ran.out.find("\r\n<LI><A HREF=\"a.htm\">Alpha</A></LI>\r\n<LI><A HREF=\"b%20c.txt\">b c.txt</A></LI>\r\n"),
        std::string::npos);
    EXPECT_EQ(ran.out.substr(ran.out.size() - 16), "</BODY></HTML>\r\n");
    // The working directory is the default.
    EXPECT_EQ(runIndex({}, t.path("web")).out, ran.out);
}

TEST(IndexCommand, UsageErrorsSayWhyAndPointToTheHelp)
{
    TempTree t;
    t.file("a.htm");
    t.dir("b");
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"nowhere"}, "ondrilo-index: directory 'nowhere' does not exist\n"},
        {{"a.htm"}, "ondrilo-index: 'a.htm' is not a directory\n"},
        {{"--bogus"}, "ondrilo-index: unknown option '--bogus'\n"},
        {{"-Z", "b"}, "ondrilo-index: unknown option '-Z'\n"},
        // The option alone, wherever it stands in a cluster.
        {{"-Zr", "b"}, "ondrilo-index: unknown option '-Z'\n"},
        {{"-rZ", "b"}, "ondrilo-index: unknown option '-Z'\n"},
        {{"--bogus=1", "b"}, "ondrilo-index: unknown option '--bogus'\n"},
        // An abbreviation of two options (--recursive, --relative).
        {{"--re", "b"}, "ondrilo-index: option '--re' is ambiguous\n"},
        // An abbreviation of --language is checked like the option itself.
        {{"--lang=fr", "b"}, "ondrilo-index: the language is sl or en, not 'fr'\n"},
        // An empty name (a script's unset variable) is not "here".
        {{""}, "ondrilo-index: the directory name is empty\n"},
        {{"-o", "", "b"}, "ondrilo-index: the file name is empty\n"},
        {{"b", "-o"}, "ondrilo-index: option '-o' needs a value\n"},
        {{"--language=de"}, "ondrilo-index: the language is sl or en, not 'de'\n"},
        {{"b", "b"}, "ondrilo-index: more than one directory: 'b'\n"},
    };
    for (const auto& c : cases) {
        const Ran ran = runIndex(c.args, t.root());
        EXPECT_EQ(ran.status, 2) << c.reason;
        EXPECT_EQ(ran.err, std::string(c.reason) + "Try 'ondrilo-index --help' for more information.\n");
        EXPECT_EQ(ran.out, "");
    }
    // In Slovenian by the locale or by choice.
    EXPECT_EQ(runIndex({"a.htm"}, t.root(), {"LANG=sl_SI.UTF-8"}).err,
              "ondrilo-index: 'a.htm' ni imenik\nPoskusite 'ondrilo-index --help' za več informacij.\n");
    EXPECT_EQ(runIndex({"--language=sl", "nowhere"}, t.root(), {"LC_ALL=C"}).status, 2);
    // An option's value is never the language, and the last of two counts.
    const Ran heading = runIndex({"-H", "--language=fr", "-H", "--language=de", "b"}, t.root());
    EXPECT_EQ(heading.status, 0) << heading.err;
    EXPECT_NE(heading.out.find("<H2>--language=de</H2>"), std::string::npos);
    EXPECT_EQ(runIndex({"--language=en", "--language=sl", "a.htm"}, t.root()).err,
              "ondrilo-index: 'a.htm' ni imenik\nPoskusite 'ondrilo-index --help' za več informacij.\n");
}

TEST(IndexCommand, HelpAndVersionGoToStandardOutput)
{
    const Ran help = runIndex({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: ondrilo-index [OPTION]... [DIRECTORY]\n", 0), 0u);
    EXPECT_NE(help.out.find("--keep-going"), std::string::npos);
    EXPECT_EQ(runIndex({"--language=sl", "-h"}).out.rfind("Uporaba: ondrilo-index", 0), 0u);
    const Ran version = runIndex({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "ondrilo-index 1.41\n");
}

TEST(IndexCommand, FileErrorsNameThePathAndKeepGoingLeavesTheFileOut)
{
    // As an unprivileged user: root reads every file.
    TempTree t;
    t.file("web/a.htm", "<title>A</title>");
    t.file("web/secret.htm", "<title>S</title>");
    t.file("web/z.htm", "<title>Z</title>");
    ::chmod(t.path("web/secret.htm").c_str(), 0);
    ::chmod(t.dir("out").c_str(), 0777);
    t.dir("locked");
    ::chmod(t.path("locked").c_str(), 0555);
    const std::string web = t.path("web");
    // The build may lie in a folder only root can enter: the child runs a
    // copy of the program from the test's own tree.
    const std::string program = t.path("bin/ondrilo-index");
    std::filesystem::create_directories(t.path("bin"));
    std::filesystem::copy_file(kIndex, program);
    const auto copyOfIndex = [&](std::vector<std::string> args) { return runIndex(std::move(args), {}, {}, program); };
    const int rc = ondrilo::test::runUnprivileged([&] {
        const std::string denied = "ondrilo-index: " + web + "/secret.htm: File access denied\n";
        // Without --keep-going: the message, nothing written, status 1.
        const Ran stops = copyOfIndex({"-o", t.path("out/index.html"), web});
        if (stops.status != 1 || stops.err != denied || std::filesystem::exists(t.path("out/index.html")))
            return 1;
        // With it: reported, left out, the rest written, status 3.
        const Ran goesOn = copyOfIndex({"-k", "-o", t.path("out/index.html"), web});
        const std::string page = readFile(t.path("out/index.html"));
        if (goesOn.status != 3 || goesOn.err != denied || page.find("secret") != std::string::npos ||
            page.find("<LI><A HREF=\"z.htm\">Z</A></LI>") == std::string::npos)
            return 2;
        // A folder the page cannot be saved into.
        const Ran unsaved = copyOfIndex({"-o", t.path("locked/index.html"), "-k", web});
        if (unsaved.status != 1 || unsaved.err != denied + "ondrilo-index: Cannot create file " +
                                                      t.path("locked/index.html") + ": Permission denied\n")
            return 3;
        return namesIn(t.path("locked")).empty() && namesIn(t.path("out")) == std::vector<std::string>{"index.html"}
                   ? 0
                   : 4;
    });
    EXPECT_EQ(rc, 0);
}

TEST(IndexCommand, ExitStatusTellsAWholePageFromACutOne)
{
    // 50 folders of 50 folders with one file each: the bound keeps the
    // subdirectories of the last ten folders off the page.
    TempTree t;
    ondrilo::test::makeFiftyByFifty(t, "big");
    t.file("small/a/a.htm");
    const std::string warning = "ondrilo-index: directories past the limit of 2001 were not looked into (their "
                                "subdirectories are not on the page): 10; --whole-tree sweeps them all\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
        std::size_t links;
    } cases[] = {
        {{"-r", "small"}, 0, "", 1},
        {{"-r", "big"}, 3, warning, 2000},
        {{"-r", "-q", "big"}, 3, warning, 2000},
        {{"-r", "--whole-tree", "big"}, 0, "", 2500},
        {{"-rw", "-q", "big"}, 0, "", 2500},
    };
    for (const auto& c : cases) {
        const Ran ran = runIndex(c.args, t.root());
        EXPECT_EQ(ran.status, c.status) << c.args[1];
        EXPECT_EQ(ran.err, c.err) << c.args[1];
        EXPECT_EQ(ondrilo::test::countOf(ran.out, "<LI>"), c.links) << c.args[1];
    }
}

TEST(IndexCommand, DirectoryThatCannotBeEnteredIsNamedAndTheStatusSaysSo)
{
    TempTree t;
    t.file("web/a/a.htm");
    t.file("web/locked/l.htm");
    t.file("web/z/z.htm");
    ::chmod(t.path("web/locked").c_str(), 0);
    const std::string program = t.path("bin/ondrilo-index");
    std::filesystem::create_directories(t.path("bin"));
    std::filesystem::copy_file(kIndex, program);
    const int rc = ondrilo::test::runUnprivileged([&] {
        const std::string named = "ondrilo-index: " + t.path("web/locked") + ": cannot enter the directory; left out\n";
        for (const char* keepGoing : {"-r", "-k"}) {
            const Ran ran = runIndex({"-r", keepGoing, "-q", t.path("web")}, {}, {}, program);
            if (ran.status != 3 || ran.err != named || ran.out.find("z.htm") == std::string::npos)
                return 1;
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(IndexCommand, StopSignalsEndTheRunByThemselvesAndLeaveNoFileBehind)
{
    TempTree t;
    for (int i = 0; i < 200; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "tree/d%02d/e%04d/f.htm", i % 20, i);
        t.file(name, "<title>t</title>");
    }
    t.dir("out");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ondrilo::test::Launch launch;
        launch.blockedSignals = {signal};
        const pid_t pid =
            ondrilo::test::startProgram({kIndex, "-r", "-o", t.path("out/index.html"), t.path("tree")}, launch);
        // Pending until the program has its handlers in place: it meets the
        // signal at its first check, however fast the machine.
        ::kill(pid, signal);
        const ondrilo::test::Ended ended = ondrilo::test::waitForProgram(pid);
        EXPECT_EQ(ended.signal, signal) << "a death by the signal, as a shell expects, not an exit";
        EXPECT_TRUE(namesIn(t.path("out")).empty());
    }
    {
        // Ignored when the program started (nohup, a background job): it
        // stays ignored and the page is made.
        ondrilo::test::Launch launch;
        launch.blockedSignals = {SIGINT};
        launch.ignoredSignals = {SIGINT};
        const pid_t pid =
            ondrilo::test::startProgram({kIndex, "-r", "-o", t.path("out/index.html"), t.path("tree")}, launch);
        ::kill(pid, SIGINT);
        const ondrilo::test::Ended ended = ondrilo::test::waitForProgram(pid);
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(namesIn(t.path("out")), std::vector<std::string>{"index.html"});
    }
}

TEST(IndexCommand, StopDuringTheSaveAgreesWithWhatIsOnTheDisk)
{
    // A stop until the new page replaces the old one leaves the old page
    // and ends the run by the signal; from the rename on the page is out,
    // and the run ends with its status. A stream has the page as it went.
    TempTree t;
    t.file("web/a.htm", "<title>A</title>");
    t.file("web/b.htm", "<title>B</title>");
    const std::string page = runIndex({t.path("web")}).out;
    ASSERT_FALSE(page.empty());
#ifdef SYS_renameat
    const std::vector<long> renames = {SYS_renameat, SYS_renameat2};
#else
    const std::vector<long> renames = {SYS_renameat2};
#endif
    const struct {
        const char* when;
        const char* output;
        SystemCallPoint point;
        int signal;
        bool diesByIt;
    } cases[] = {
        {"while the page goes to the disk", "out/index.html", {{SYS_fsync}, std::nullopt, false}, SIGTERM, true},
        {"as the page is renamed into place", "out/index.html", {renames, std::nullopt, false}, SIGINT, false},
        {"once it is renamed", "out/index.html", {renames, std::nullopt, true}, SIGHUP, false},
        {"once the page went to standard output", "-", {{SYS_write}, STDOUT_FILENO, true}, SIGTERM, true},
    };
    for (const auto& c : cases) {
        const bool toStream = std::string(c.output) == "-";
        const std::string old = "old page\r\n";
        t.file("out/index.html", old);
        const std::string stream = t.file("stream.html");
        ondrilo::test::Launch launch;
        launch.traced = true;
        launch.standardOutput = ::open(stream.c_str(), O_WRONLY);
        const pid_t pid =
            ondrilo::test::startProgram({kIndex, "-o", toStream ? c.output : t.path(c.output), t.path("web")}, launch);
        const ondrilo::test::Ended ended = signalledAt(pid, c.point, c.signal);
        ::close(launch.standardOutput);
        EXPECT_EQ(ended.signal, c.diesByIt ? c.signal : 0) << c.when;
        EXPECT_EQ(ended.status, c.diesByIt ? -1 : 0) << c.when;
        EXPECT_EQ(readFile(t.path("out/index.html")), toStream || c.diesByIt ? old : page) << c.when;
        EXPECT_EQ(namesIn(t.path("out")), std::vector<std::string>{"index.html"}) << c.when;
        EXPECT_EQ(readFile(stream), toStream ? page : "") << c.when;
    }
}

TEST(IndexCommand, SignalWhileTheWriteWaitsOnAFullPipeStopsIt)
{
    TempTree t;
    t.file("web/a.htm", "<title>A</title>");
    // A page far larger than a pipe holds.
    const std::vector<std::string> args = {"-H", std::string(100000, 'h'), "-b", std::string(100000, 'b'),
                                           t.path("web")};
    const std::string page = runIndex(args).out;
    ASSERT_GT(page.size(), 200000u);

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ondrilo::test::Launch launch;
    launch.standardOutput = pipe[1];
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), kIndex);
    const pid_t pid = ondrilo::test::startProgram(argv, launch);
    ::close(pipe[1]);
    // The first bytes say the page is being written; the pipe then fills.
    char first[1024];
    const ssize_t got = ::read(pipe[0], first, sizeof first);
    ASSERT_GT(got, 0);
    ::kill(pid, SIGINT);
    std::string out(first, static_cast<std::size_t>(got));
    char buf[65536];
    for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    EXPECT_EQ(ondrilo::test::waitForProgram(pid).signal, SIGINT);
    // What had gone out stays: a beginning of the page, never other bytes.
    EXPECT_LE(out.size(), page.size());
    EXPECT_EQ(out, page.substr(0, out.size()));
}

TEST(IndexCommand, FileSizeLimitIsAWriteFailureAndLeavesNoFileBehind)
{
    TempTree t;
    t.file("web/a.htm", "<title>A</title>");
    t.dir("out");
    ondrilo::test::Launch launch;
    launch.fileSizeLimit = 100;
    const Ran ran = runProgram({kIndex, "-o", t.path("out/index.html"), t.path("web")}, launch);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "ondrilo-index: " + t.path("out/index.html") + ": Stream write error: File too large\n");
    EXPECT_TRUE(namesIn(t.path("out")).empty());
}

TEST(IndexCommand, OutputToAnInheritedDescriptorOrADeviceIsWrittenAsAStream)
{
    TempTree t;
    t.file("web/a.htm", "<title>A</title>");
    const std::string page = runIndex({t.path("web")}).out;
    ASSERT_FALSE(page.empty());
    // The page goes after what the log held, never over it.
    for (const std::string output : {"/dev/stdout", "-", "/dev/fd/1", "/proc/self/fd/1"}) {
        const std::string log = t.file("log.txt", "precious\n");
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
        ondrilo::test::Launch launch;
        launch.standardOutput = fd;
        const Ran ran = runProgram({kIndex, "-o", output, t.path("web")}, launch);
        ::close(fd);
        EXPECT_EQ(ran.status, 0) << output << ran.err;
        EXPECT_EQ(readFile(log), "precious\n" + page) << output;
    }
    // A descriptor the program did not inherit is closed, whatever the
    // program opens for itself under its number later: told at once.
    // (Descriptor 3 closed for the program, whatever the test inherited.)
    for (const std::string output : {"/dev/fd/3", "/proc/self/fd/3"}) {
        const Ran ran =
            runProgram({"/bin/sh", "-c", "exec \"$0\" -o \"$1\" -r \"$2\" 3>&-", kIndex, output, t.path("web")});
        EXPECT_EQ(ran.status, 1) << output;
        EXPECT_EQ(ran.err, "ondrilo-index: " + output + ": Stream write error: Bad file descriptor\n");
        EXPECT_EQ(ran.out, "") << output;
    }
    // Started without standard output (or with it open for reading only),
    // the page is refused at once; without any standard stream, a page
    // saved by -o is the whole page, and nothing else went into it.
    for (const std::string redirect : {">&-", "</dev/null >&0"}) {
        const Ran closed = runProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" " + redirect, kIndex, t.path("web")});
        EXPECT_EQ(closed.status, 1) << redirect;
        EXPECT_EQ(closed.err, "ondrilo-index: standard output: Stream write error: Bad file descriptor\n") << redirect;
    }
    const Ran none = runProgram(
        {"/bin/sh", "-c", "exec \"$0\" -o \"$1\" \"$2\" <&- >&- 2>&-", kIndex, t.path("saved.html"), t.path("web")});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(readFile(t.path("saved.html")), page);
    // A device is written, not replaced, and its failure told with its cause.
    const Ran full = runIndex({"-o", "/dev/full", t.path("web")});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "ondrilo-index: /dev/full: Stream write error: No space left on device\n");
    // A FIFO, with its reader at the other end.
    const std::string fifo = t.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = readFile(fifo); });
    const Ran toFifo = runIndex({"-o", fifo, t.path("web")});
    reader.join();
    EXPECT_EQ(toFifo.status, 0) << toFifo.err;
    EXPECT_EQ(read, page);
    // Standard output that cannot be written: help and version say so.
    for (const char* asked : {"--help", "-V"}) {
        ondrilo::test::Launch launch;
        launch.standardOutput = ::open("/dev/full", O_WRONLY);
        const Ran ran = runProgram({kIndex, asked}, launch);
        ::close(launch.standardOutput);
        EXPECT_EQ(ran.status, 1) << asked;
        EXPECT_EQ(ran.err, "ondrilo-index: standard output: Stream write error: No space left on device\n");
    }
}

TEST(IndexCommand, SaveFailuresNameTheFileAndTheSystemsReason)
{
    TempTree t;
    t.file("web/a.htm", "<title>A</title>");
    t.dir("out/folder");
    t.link("out/loop", "loop");
    const std::string longName(256, 'n');
    const struct {
        std::string output;
        std::string reason;
    } cases[] = {
        {t.path("missing/index.html"), "No such file or directory"},
        {t.path("out/folder"), "Is a directory"},
        {t.path("out/loop"), "Too many levels of symbolic links"},
        {t.path("out/" + longName), "File name too long"},
    };
    for (const auto& c : cases) {
        const Ran ran = runIndex({"-o", c.output, t.path("web")});
        EXPECT_EQ(ran.status, 1) << c.output;
        EXPECT_EQ(ran.err, "ondrilo-index: Cannot create file " + c.output + ": " + c.reason + "\n");
    }
    EXPECT_EQ(namesIn(t.path("out")), (std::vector<std::string>{"folder", "loop"}));
}

TEST(IndexCommand, WorkingDirectoryThatIsGoneIsToldAndNeverTakenForTheRoot)
{
    TempTree t;
    t.file("web/a.htm", "<title>A</title>");
    t.dir("gone");
    // The shell stands in a folder that it then removes.
    const auto from = [&](const std::string& command) {
        return runProgram({"/bin/sh", "-c", "cd gone && rmdir ../gone && exec " + command}, t.root());
    };
    for (const std::string& args : std::vector<std::string>{"", "-r", "web", "-o index.html " + t.path("web")}) {
        const Ran ran = from(kIndex + " " + args);
        EXPECT_EQ(ran.status, 1) << args;
        EXPECT_EQ(ran.err, "ondrilo-index: cannot find the working directory: No such file or directory\n") << args;
        EXPECT_EQ(ran.out, "") << args;
        t.dir("gone");
    }
    // A path from the root needs no working directory.
    const Ran absolute = from(kIndex + " " + t.path("web"));
    EXPECT_EQ(absolute.status, 0) << absolute.err;
    EXPECT_NE(absolute.out.find("a.htm"), std::string::npos);
}

TEST(IndexCommand, DirectoryPastThePathLimitIsLeftOutAndNamed)
{
    // Folders of 200-byte names, 25 deep: the paths below the twentieth pass
    // the system's 4,096-byte limit.
    TempTree t;
    int fd = ::open(t.dir("deep").c_str(), O_RDONLY | O_DIRECTORY);
    const std::string name(200, 'd');
    for (int level = 0; level < 25 && fd >= 0; ++level) {
        ::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        const int file = ::openat(fd, "f.htm", O_WRONLY | O_CREAT, 0644);
        ::close(file);
    }
    ::close(fd);
    const Ran ran = runIndex({"-r", "-q", t.path("deep")});
    EXPECT_EQ(ran.status, 3);
    EXPECT_EQ(ondrilo::test::countOf(ran.out, "<LI>"), 20u);
    EXPECT_EQ(ran.err.rfind("ondrilo-index: " + t.path("deep") + "/" + name, 0), 0u);
    EXPECT_EQ(ran.err.substr(ran.err.size() - 29), ": Invalid filename; left out\n");
    // The tree removes itself only level by level.
    std::filesystem::remove_all(t.path("deep"));
}
