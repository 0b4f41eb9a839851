/*
 * Checks the title scanner against fixed edge cases, random inputs and unusual file kinds. Each
 * input is scanned three ways: in memory with TitleScanner::scan, from a real file through
 * scanFile, and by the stepByStep reference. All three must give the same result. A found title
 * comes back as the text of each title element followed by "<", so
 * "<title>A</title><title>B</title>" gives "A<B<", and nullopt stands for no title. Further tests
 * cover a pipe whose writer stays open, packets that read short, files that cannot be opened, and
 * a folder or FIFO in a file's place.
 */
#include "core/failure.h"
#include "core/reading/file_system.h"
#include "core/reading/html5_title.h"
#include "core/reading/title_scan.h"
#include "support/temp_tree.h"
#include "support/title_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>

using namespace ondrilo::core;
using ondrilo::test::stepByStep;
using ondrilo::test::TempTree;

namespace {

// Writes the bytes to a file named "f" in a fresh temporary tree and scans it through an open
// descriptor of that tree's folder, so the same input also goes through the file-reading path. The
// tree is removed when the function returns, after the scan is done.
std::optional<std::string> scanAsFile(const std::string& bytes)
{
    TempTree tree;
    tree.file("f", bytes);
    const int dir = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    auto result = TitleScanner::scanFile(dir, "f", true);
    ::close(dir);
    return result;
}

// One fixed input: name labels a failed expectation, bytes is the file content, and title is the
// expected result, nullopt when the scan must find no title.
struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> title;
};

}  // namespace

TEST(TitleScan, FollowsTheScanRulesOnEveryEdgeCase)
{
    const std::string none;
    // The two fills sit on either side of the distance limit: 9,998 bytes before "<TITLE>" still
    // lets the tag be found, while 9,999 does not.
    const std::string fill9998(9998, 'x');
    const std::string fill9999(9999, 'x');
    // These cases fix the rules. The tag is matched without regard to case but must be exactly
    // "<TITLE>". A title needs a "<" and at least one byte after it to end. A Ctrl+Z before,
    // inside or right after a title gives no title at all. A title cut off by the end of the file
    // also discards any title found before it.
    const Case cases[] = {
        {"upper case", "<html><head><TITLE>Home</TITLE>", "Home<"},
        {"lower case", "<title>Home</title>", "Home<"},
        {"mixed case", "<TiTlE>Home</tItLe>", "Home<"},
        {"blank in the tag", "<TITLE >Home</TITLE>", std::nullopt},
        {"attribute in the tag", "<TITLE lang=en>Home</TITLE>", std::nullopt},
        {"blank after <", "< TITLE>Home</TITLE>", std::nullopt},
        {"< right before the tag hides it", "<<TITLE>Home</TITLE>", std::nullopt},
        {"9,998 characters before the tag", fill9998 + "<TITLE>Far</TITLE>", "Far<"},
        {"9,999 characters before the tag", fill9999 + "<TITLE>Far</TITLE>", std::nullopt},
        {"title bytes are not counted",
         std::string(5000, 'x') + "<TITLE>" + std::string(8000, 't') + "</TITLE>" + std::string(4990, 'y') +
             "<TITLE>B</TITLE>",
         std::string(8000, 't') + "<B<"},
        {"CR LF in the title", "<TITLE>Two\r\nlines</TITLE>", "Two\r\nlines<"},
        {"title ends the file without <", "<TITLE>Home", std::nullopt},
        {"< as the last byte", "<TITLE>Home<", std::nullopt},
        {"< and one more byte", "<TITLE>Home</", "Home<"},
        {"< followed only by Ctrl+Z", "<TITLE>Home<\x1A/TITLE>", std::nullopt},
        {"Ctrl+Z before the title", "ab\x1A<TITLE>Home</TITLE>", std::nullopt},
        {"Ctrl+Z inside the title", "<TITLE>Ho\x1Ame</TITLE>", std::nullopt},
        {"two titles", "<TITLE>A</TITLE><title>B</title>", "A<B<"},
        {"second title runs into the end", "<TITLE>A</TITLE><title>B", std::nullopt},
        {"empty title element", "<TITLE></TITLE>", "<"},
        {"empty file", none, std::nullopt},
        {"binary with < bytes", std::string("\x89PNG<\x00\x01<TITL\xFF<", 15) + std::string(20000, '\0'), std::nullopt},
        {"mismatch is consumed", "<TITLX<TITLE>ok</", "ok<"},
        {"match runs into the end", "<TIT", std::nullopt},
    };
    for (const Case& c : cases) {
        // scan works on the bytes in memory, scanAsFile reads them from disk, and stepByStep is
        // the reference. Each failure message names the case and the path that failed.
        EXPECT_EQ(TitleScanner::scan(c.bytes), c.title) << c.name;
        EXPECT_EQ(scanAsFile(c.bytes), c.title) << c.name << " (from a file)";
        EXPECT_EQ(stepByStep(c.bytes), c.title) << c.name << " (the step-by-step scan)";
    }
}

TEST(TitleScan, BufferedScanEqualsTheStepByStepScanOnRandomBytes)
{
    // A fixed seed makes every run draw the same 3,000 inputs, so a failing round number points to
    // one reproducible input.
    std::mt19937 random(20261215);
    const std::string pieces[] = {"<", "TITLE>", "<title>", "</TITLE>", "\x1A", "x", "ab", "\r\n", "<TIT", "T"};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        // Every tenth round aims at up to 40,000 bytes and the rest at up to 300, so some inputs
        // run far past the 9,999-byte distance while most stay quick to check.
        const int target = std::uniform_int_distribution<int>(0, round % 10 == 0 ? 40000 : 300)(random);
        while (static_cast<int>(bytes.size()) < target) {
            const auto& p = pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
            // Ctrl+Z and tags rarer than filler, so many files reach the bound.
            if (p == "\x1A" && random() % 20 != 0)
                continue;
            // One piece in four is preceded by 1 to 5,000 filler bytes, which spreads tags over
            // long stretches of filler.
            if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
                bytes += std::string(std::uniform_int_distribution<std::size_t>(1, 5000)(random), 'f');
            bytes += p;
        }
        ASSERT_EQ(TitleScanner::scan(bytes), stepByStep(bytes)) << "round " << round;
        // Only rounds 0, 100, … 2,900, thirty in all, also go through a temporary file.
        if (round % 100 == 0) {
            ASSERT_EQ(scanAsFile(bytes), stepByStep(bytes)) << "round " << round << " (from a file)";
        }
    }
}

TEST(TitleScan, TitleThatReachesTheBoundIsNoTitleAndIsReadNoFurther)
{
    // A title of bound − 2 bytes is the longest kept, and one byte more gives no title. The bound
    // applies to all titles' bytes together, so two titles of half the bound each also give none.
    const std::size_t bound = TitleScanner::kTitleBound;
    const std::string head = "<TITLE>";
    const struct {
        std::string bytes;
        std::optional<std::string> title;
    } cases[] = {
        {head + std::string(bound - 2, 'a') + "</TITLE>", std::string(bound - 2, 'a') + "<"},
        {head + std::string(bound - 1, 'a') + "</TITLE>", std::nullopt},
        {head + std::string(10 * bound, 'a') + "</TITLE>", std::nullopt},
        // Two titles count together.
        {head + std::string(bound / 2, 'a') + "</TITLE>" + head + std::string(bound / 2, 'b') + "</TITLE>",
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TitleScanner::scan(c.bytes), c.title) << c.bytes.size();
        EXPECT_EQ(scanAsFile(c.bytes), c.title) << c.bytes.size();
        EXPECT_EQ(stepByStep(c.bytes), c.title) << c.bytes.size();
    }
    // From a pipe whose writer never closes it: the scan stops at the bound
    // instead of waiting for an end that does not come.
    int ends[2];
    // The bytes are written from another thread because a full pipe blocks its writer until the
    // scan reads.
    ASSERT_EQ(::pipe(ends), 0);
    // The title alone runs 10,000 bytes past the bound and never ends.
    const std::string bytes = head + std::string(bound + 10000, 'a');
    std::thread writer([&] {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t w = ::write(ends[1], bytes.data() + done, bytes.size() - done);
            if (w <= 0)
                return;
            done += static_cast<std::size_t>(w);
        }
    });
    // With false, a short pipe read does not end the file, so only reaching the bound stops the
    // scan here. It returns while the write end is still open.
    EXPECT_EQ(TitleScanner::scanDescriptor(ends[0], false), std::nullopt);
    // What the scan left unread fits in the pipe: the writer is done.
    writer.join();
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(TitleScan, FileThatCannotBeOpenedRaisesTheFileError)
{
    TempTree tree;
    tree.file("secret.htm", "<TITLE>x</TITLE>");
    ::chmod(tree.path("secret.htm").c_str(), 0);
    const int dir = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    // Returns the failure's message, or "no failure" when scanFile returns without raising.
    const auto message = [&](const char* name) {
        try {
            TitleScanner::scanFile(dir, name, true);
            return std::string("no failure");
        } catch (const Failure& f) {
            return std::string(f.what());
        }
    };
    // A name that does not exist raises "File not found", even for a root test process.
    EXPECT_EQ(message("gone.htm"), "File not found");
    // The mode-0 file is read in a child that drops to an unprivileged user when the test is root,
    // since root passes the permission check. The child exits 0 only when the message is "File
    // access denied".
    EXPECT_EQ(ondrilo::test::runUnprivileged([&] { return message("secret.htm") == "File access denied" ? 0 : 1; }), 0);
    ::close(dir);
}

TEST(TitleScan, FolderOrFifoThatReplacedAFileHasNoTitleAndNeverBlocks)
{
    TempTree tree;
    tree.dir("was-a-file");
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0644), 0);
    const int dir = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    // A folder where a file was expected gives no title instead of a failure.
    EXPECT_EQ(TitleScanner::scanFile(dir, "was-a-file", true), std::nullopt);
    // A FIFO with no writer also gives no title, and the call returns instead of waiting for a
    // writer to open it.
    EXPECT_EQ(TitleScanner::scanFile(dir, "pipe", true), std::nullopt);
    // A writer that never writes: the scan must not wait for it.
    const int writer = ::open(tree.path("pipe").c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_EQ(TitleScanner::scanFile(dir, "pipe", true), std::nullopt);
    // A link made since the listing, to a FIFO whose writer has written (or
    // to a terminal, a device): not read, so its bytes stay for whoever
    // they were for.
    const std::string bytes = "<title>for another</title>";
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::symlink("pipe", tree.path("page.htm").c_str()), 0);
    // The link resolves to the FIFO, which now holds bytes, yet the scan still gives no title.
    EXPECT_EQ(TitleScanner::scanFile(dir, "page.htm", true), std::nullopt);
    Html5Titles titles;
    FileFacts facts;
    // Html5Titles::ofFile, given the same folder and name, an encoding name and a FileFacts to
    // fill, also returns no title for that link.
    EXPECT_EQ(titles.ofFile(dir, "page.htm", true, "CP1252", &facts), std::nullopt);
    char left[64] = {};
    // Reading through the writer's own read-write descriptor gets back every byte written, which
    // shows that neither scan consumed any of them.
    EXPECT_EQ(::read(writer, left, sizeof left), static_cast<ssize_t>(bytes.size()));
    ::close(writer);
    ::close(dir);
}

TEST(TitleScan, ShortReadEndsTheFileOnlyWhereTheFileSystemSaysSo)
{
    // A socket of packets reads one packet per read, as FUSE with direct I/O
    // or procfs may return a short chunk mid-file: the title comes after it.
    const auto scanPackets = [](bool shortReadIsEnd) {
        // A SEQPACKET socket keeps message boundaries, so each read returns one packet, here the
        // 12-byte "<html><head>" first.
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
        for (const char* packet : {"<html><head>", "<TITLE>Late</TITLE></head>"})
            EXPECT_GT(::write(ends[1], packet, std::strlen(packet)), 0);
        ::close(ends[1]);
        auto title = TitleScanner::scanDescriptor(ends[0], shortReadIsEnd);
        ::close(ends[0]);
        return title;
    };
    // When a short read does not end the file, the scan reads on into the second packet and finds
    // "Late".
    EXPECT_EQ(scanPackets(false), std::optional<std::string>("Late<"));
    // When a short read ends the file, the 12-byte first packet is taken as the whole file, and no
    // title is found.
    EXPECT_EQ(scanPackets(true), std::nullopt);

    TempTree tree;
    const int local = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    const int proc = ::open("/proc/self", O_RDONLY | O_DIRECTORY);
    // The temporary tree's file system counts a short read as the end of a file, while the one
    // under /proc/self does not.
    EXPECT_TRUE(SystemFileSystem(std::vector<Mount>{}).shortReadEndsFile(local));
    EXPECT_FALSE(SystemFileSystem(std::vector<Mount>{}).shortReadEndsFile(proc));
    ::close(local);
    ::close(proc);
}

TEST(TitleScan, LinkOntoAFileSystemThatReadsShortIsReadUntilItsEnd)
{
    // The folder is on a local disk, where a short read ends a file; a link
    // in it leads to /proc/self/mountinfo, which returns about a page per
    // read. Mount points of the test's own, in a mount namespace of its own,
    // put a title past the first page.
    TempTree t;
    t.link("web/mounts.htm", "/proc/self/mountinfo");
    const std::string web = t.path("web");
    const int rc = ondrilo::test::runInChild([&] {
        // A root process needs only a new mount namespace; any other user first needs a user
        // namespace of its own to be allowed to mount.
        const int flags = ondrilo::test::isRoot() ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
        // Making every mount private keeps the bind mounts below inside this child's namespace.
        // Exit code 77 reports a refusal, and the parent turns it into a skip.
        if (::unshare(flags) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        for (int i = 0; i < 15; ++i) {
            // Fifteen bind mounts, each at a path over 150 bytes long and mounted before the
            // titled one, add long lines to mountinfo.
            const std::string point = t.dir("filler/" + std::to_string(i) + std::string(150, 'f'));
            if (::mount(web.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return 77;
        }
        // A folder whose name is a title element puts "<TITLE>Far</TITLE>" into the mount point
        // path that mountinfo lists.
        const std::string titled = t.dir("<TITLE>Far</TITLE>");
        if (::mount(web.c_str(), titled.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        const int dir = ::open(web.c_str(), O_RDONLY | O_DIRECTORY);
        const std::optional<std::string> title = TitleScanner::scanFile(dir, "mounts.htm", true);
        ::close(dir);
        // The child's exit status carries the result back: 0 when the scan found "Far<", 1
        // otherwise.
        return title == std::optional<std::string>("Far<") ? 0 : 1;
    });
    if (rc == 77)
        GTEST_SKIP() << "this machine refuses mounts in a mount namespace of the test's own";
    EXPECT_EQ(rc, 0);
}
