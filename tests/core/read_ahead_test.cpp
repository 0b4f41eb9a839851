// The read-ahead of the files' starts, every way (the reader threads, the
// ring, and none): the page it gives is the page of the scan made file by
// file, a failure met ahead is told as that scan tells it, a file or folder
// changed after it was read ahead is read again, a name left out is never
// opened, the descriptors it holds stay few, and a reader that is stuck
// never holds up a stop or the end.

#include "core/failure.h"
#include "core/reading/file_system.h"
#include "core/reading/read_ahead.h"
#include "core/reading/read_ring.h"
#include "core/sweep/page_builder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/kcmp.h>
#include <linux/magic.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <sched.h>
#include <set>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <thread>

using namespace ondrilo::core;
using ondrilo::test::TempTree;

namespace {

class Host final : public PageHost {
public:
    bool subdirectories = true;
    std::function<bool()> stop;
    std::function<void()> events;  // what the user does while events run
    std::function<void(const Progress&)> onProgress;
    std::function<bool(std::string_view)> excludes;
    std::optional<unsigned> depth;

    bool fullPath() const override { return false; }
    void setFullPath() override {}
    bool ignoreTitles() const override { return false; }
    bool includeSubdirectories() const override { return subdirectories; }
    void showStatus(StatusText) override {}
    void letPendingEventsRun() override
    {
        if (events)
            events();
    }
    bool stopRequested() override { return stop && stop(); }
    void progress(const Progress& p) override
    {
        if (onProgress)
            onProgress(p);
    }
    bool excluded(std::string_view name) const override { return excludes && excludes(name); }
    std::optional<unsigned> maxDepth() const override { return depth; }
};

struct Built {
    std::vector<std::string> lines;
    std::string failure;  // the message that ended the command, if one did
    bool stopped = false;
};

// Builds the page of `root` with the read-ahead as given, the readers'
// files reached through `access`; `listed` runs once the files are listed,
// `events` at every events point.
Built build(const std::string& root, std::optional<ReadAhead::Limits> limits,
            std::shared_ptr<FileAccess> access = nullptr, Host host = {}, const std::function<void()>& listed = {},
            const std::function<void(FilePane&)>& events = {}, const FileSystem* fileSystem = nullptr)
{
    ByteNameOrder order;
    FilePane files(order);
    DirectoryPane dirs(order, files);
    LineList page;
    SweepQueue queue;
    if (events)
        host.events = [&, outer = host.events] {
            if (outer)
                outer();
            events(files);
        };
    PageBuilder builder(host, page, queue, dirs, files);
    builder.setReadAhead(limits, std::move(access));
    if (fileSystem)
        builder.setFileSystem(*fileSystem);
    Built built;
    try {
        dirs.setDirectory(root);
        if (listed)
            listed();
        built.stopped = builder.addLinksCommand().stopped;
    } catch (const Failure& f) {
        built.failure = std::string(f.what()) + " " + f.path();
    }
    built.lines = page.lines();
    return built;
}

// A builder kept alive beyond its command, with its panes, so that a test
// may ask its read-ahead or run one command after another.
struct LiveBuilder {
    ByteNameOrder order;
    FilePane files{order};
    DirectoryPane dirs{order, files};
    LineList page;
    SweepQueue queue;
    PageBuilder builder;
    explicit LiveBuilder(Host& host) : builder(host, page, queue, dirs, files) {}
};

// The readers' files as a test sees them: every open and read goes through
// the system, and the test may look, hold or change. It lives as long as
// the readers that call it (a reader may still be in it after its command).
class Seam final : public FileAccess {
public:
    std::function<void(const std::string& name)> beforeOpen;
    std::function<void(const std::string& name)> beforeRead;  // the first read of each file
    std::function<void(const std::string& name)> afterRead;   // the first read done

    int open(int folder, const char* name, int flags) override
    {
        if (beforeOpen)
            beforeOpen(name);
        const int fd = FileAccess::open(folder, name, flags);
        const std::lock_guard lock(mutex_);
        opened_.insert(name);
        if (fd >= 0)
            names_[{std::this_thread::get_id(), fd}] = name;
        mostOpen_ = std::max(mostOpen_, openDescriptors());
        if (ownTable()) {
            mostOwn_ = std::max(mostOwn_, openDescriptors("/proc/thread-self/fd") - 1);  // less the listing's own
            copies_ = std::max(copies_, copiesOfTheProcesss());
        }
        return fd;
    }
    long read(int fd, unsigned char* into, std::size_t want) override
    {
        std::string name;
        bool first = false;
        {
            const std::lock_guard lock(mutex_);
            name = names_[{std::this_thread::get_id(), fd}];
            first = readOnce_.insert(name).second;
            mostReading_ = std::max(mostReading_, ++reading_);
        }
        if (first && beforeRead)
            beforeRead(name);
        const long n = FileAccess::read(fd, into, want);
        {
            const std::lock_guard lock(mutex_);
            --reading_;
        }
        if (first && afterRead)
            afterRead(name);
        return n;
    }
    bool opened(const std::string& name) const
    {
        const std::lock_guard lock(mutex_);
        return opened_.count(name) > 0;
    }
    std::set<std::string> openedNames() const
    {
        const std::lock_guard lock(mutex_);
        return opened_;
    }
    unsigned mostReading() const
    {
        const std::lock_guard lock(mutex_);
        return mostReading_;
    }
    // The most in the process's table (the caller's) at a reader's open,
    // and the most in a reader's own table, where it has one.
    std::size_t mostOpen() const
    {
        const std::lock_guard lock(mutex_);
        return mostOpen_;
    }
    std::size_t mostOwn() const
    {
        const std::lock_guard lock(mutex_);
        return mostOwn_;
    }
    static std::size_t openDescriptors(const char* table = "/proc/self/fd")
    {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(table))
            ++n;
        return n;
    }
    // The most descriptors a reader with a table of its own held that are
    // the process's own (the same open file at the same number), beside the
    // standard streams the process has and the caller's wake-up.
    std::size_t copies() const
    {
        const std::lock_guard lock(mutex_);
        return copies_;
    }
    static std::size_t copiesOfTheProcesss()
    {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/thread-self/fd")) {
            const int fd = std::stoi(entry.path().filename().string());
            std::error_code failed;
            const std::string target = std::filesystem::read_symlink(entry.path(), failed).string();
            if (fd >= 3 && target != "anon_inode:[eventfd]" &&
                ::syscall(SYS_kcmp, ::getpid(), ::gettid(), KCMP_FILE, fd, fd) == 0)
                ++n;
        }
        return n;
    }
    // Whether the calling thread's descriptor table is not the process's.
    static bool ownTable() { return ::syscall(SYS_kcmp, ::getpid(), ::gettid(), KCMP_FILES, 0, 0) > 0; }

private:
    mutable std::mutex mutex_;
    std::set<std::string> opened_;
    std::set<std::string> readOnce_;
    // By thread: a reader's descriptors are numbered in a table of its own.
    std::map<std::pair<std::thread::id, int>, std::string> names_;
    unsigned reading_ = 0;
    unsigned mostReading_ = 0;
    std::size_t mostOpen_ = 0;
    std::size_t mostOwn_ = 0;
    std::size_t copies_ = 0;
};

// Something to wait for across threads: a test's own, shared with readers.
struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    bool given = false;
    void give()
    {
        const std::lock_guard lock(mutex);
        given = true;
        changed.notify_all();
    }
    // A minute is far beyond any machine: past it the test fails, not hangs.
    bool wait()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return given; });
    }
};

// A signal given once a reader has read the file `name`.
std::shared_ptr<Signal> givenOnceRead(Seam& seam, const std::string& name)
{
    auto read = std::make_shared<Signal>();
    seam.afterRead = [read, name](const std::string& file) {
        if (file == name)
            read->give();
    };
    return read;
}

// A reader held in the file `name` once it begins to read it: `reached`
// is given then, and the reader reads on once `release` is given.
struct HeldReader {
    std::shared_ptr<Signal> reached = std::make_shared<Signal>();
    std::shared_ptr<Signal> release = std::make_shared<Signal>();
};
HeldReader holdReaderIn(Seam& seam, const std::string& name)
{
    HeldReader held;
    seam.beforeRead = [held, name](const std::string& file) {
        if (file == name) {
            held.reached->give();
            held.release->wait();
        }
    };
    return held;
}

// Files whose titles stand where a first read ends, past the bound, over
// several reads, or nowhere; empty files, Ctrl+Z, CR LF, in a few folders.
void makeVariedTree(TempTree& t)
{
    std::mt19937 random(20261216);
    const std::string pieces[] = {"<TITLE>", "</TITLE>", "<title>", "<", "x", "\r\n", std::string(1, '\x1a'), "Tt"};
    for (int d = 0; d < 4; ++d) {
        for (int f = 0; f < 60; ++f) {
            std::string text;
            const std::size_t size = random() % 3 == 0 ? 10200 + random() % 100 : random() % 400;
            while (text.size() < size) {
                text += pieces[random() % std::size(pieces)];
                if (random() % 4 == 0)
                    text += std::string(random() % 3000, 'a');
            }
            if (f % 7 == 0)
                text = std::string(10230 + static_cast<std::size_t>(f % 20), ' ') + "<TITLE>late</TITLE>";
            if (f % 11 == 0)
                text.clear();
            t.file("tree/d" + std::to_string(d) + "/f" + std::to_string(f) + ".htm", text);
        }
    }
    // Names at the system's limit and names that are no UTF-8.
    t.file("tree/d0/" + std::string(251, 'n') + ".htm", "<TITLE>long</TITLE>");
    t.file("tree/d1/\xE8\xFF.htm", "<TITLE>bytes</TITLE>");
}

ReadAhead::Limits way(ReadAhead::Way way, ReadAhead::Limits limits = {})
{
    limits.way = way;
    return limits;
}

ReadAhead::Limits sized(std::size_t files, std::size_t bytes, unsigned readers)
{
    ReadAhead::Limits limits;
    limits.files = files;
    limits.bytes = bytes;
    limits.readers = readers;
    return limits;
}

const char* nameOf(ReadAhead::Way way)
{
    return way == ReadAhead::Way::Ring ? "ring" : way == ReadAhead::Way::Threads ? "threads" : "none";
}

unsigned cpusHere()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// The page's lines with the tree's own folder named the same for any tree.
std::vector<std::string> linesBelow(const Built& built, const std::string& root)
{
    std::vector<std::string> lines = built.lines;
    for (std::string& line : lines) {
        if (const auto at = line.find(root); at != std::string::npos)
            line.replace(at, root.size(), "ROOT");
    }
    return lines;
}

// Each test runs every way; the ring only where this kernel gives one (it
// is often disabled in containers), which the test then says.
class ReadAheadWays : public testing::TestWithParam<ReadAhead::Way> {
protected:
    void SetUp() override
    {
        if (GetParam() == ReadAhead::Way::Ring && !ReadRing::open(1))
            GTEST_SKIP() << "no io_uring ring here";
    }
    ReadAhead::Limits limits(ReadAhead::Limits l = {}) const { return way(GetParam(), l); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(, ReadAheadWays,
                         testing::Values(ReadAhead::Way::Threads, ReadAhead::Way::Ring, ReadAhead::Way::None),
                         [](const auto& param) { return std::string(nameOf(param.param)); });

TEST_P(ReadAheadWays, GivesThePageOfTheScanMadeFileByFileWhateverItsBounds)
{
    TempTree t;
    makeVariedTree(t);
    const Built alone = build(t.path("tree"), std::nullopt);
    ASSERT_EQ(alone.failure, "");
    ASSERT_GT(alone.lines.size(), 240u);
    // The window, the bytes held, the readers; titles ahead and the names
    // the first pass may hold for the readers: none, the first ones, all.
    std::vector<ReadAhead::Limits> bounds = {
        {}, sized(1, 1 << 20, 1), sized(3, 1 << 20, 8), sized(64, 1, 4), sized(64, 1 << 20, 0)};
    for (const std::size_t names : {std::size_t{0}, std::size_t{70}, std::size_t{1} << 20}) {
        bounds.emplace_back();
        bounds.back().namesAhead = names;
    }
    bounds.emplace_back();
    bounds.back().titlesAhead = 1;
    for (const ReadAhead::Limits& bound : bounds) {
        for (const bool sweep : {true, false}) {
            Host host;
            host.subdirectories = sweep;
            EXPECT_EQ(build(t.path(sweep ? "tree" : "tree/d0"), limits(bound), nullptr, host).lines,
                      build(t.path(sweep ? "tree" : "tree/d0"), std::nullopt, nullptr, host).lines)
                << bound.files << " " << bound.readers << " " << bound.namesAhead << " " << sweep;
        }
    }
}

TEST(ReadAhead, TheWayIsChosenOnceFromTheCpus)
{
    // A reader thread where there is a CPU for it beside the caller's; on
    // one CPU the ring, which reads on the caller's own thread.
    if (cpusHere() > 1) {
        EXPECT_EQ(ReadAhead(ReadAhead::Limits{}).way(), ReadAhead::Way::Threads);
    }
    const ondrilo::test::OnOneCpu one;
    EXPECT_EQ(ReadAhead(ReadAhead::Limits{}).way(), ReadAhead::Way::Ring);
    ReadAhead::Limits none;
    none.readers = 0;
    none.way = ReadAhead::Way::Threads;
    EXPECT_EQ(ReadAhead(none).way(), ReadAhead::Way::None);
}

namespace {

// Drops what the page cache holds of a file from byte `from` on; false
// where the file system keeps it anyway (tmpfs).
bool uncached(const std::string& path, off_t from)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fdatasync(fd) != 0 || ::fstat(fd, &st) != 0 ||
        ::posix_fadvise(fd, from, 0, POSIX_FADV_DONTNEED) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> in((static_cast<std::size_t>(st.st_size) + static_cast<std::size_t>(page) - 1) /
                                  static_cast<std::size_t>(page));
    const bool looked = ::mincore(map, static_cast<std::size_t>(st.st_size), in.data()) == 0;
    ::munmap(map, static_cast<std::size_t>(st.st_size));
    return looked && (in[static_cast<std::size_t>(from / page)] & 1) == 0;
}

// Whether the file system can tell what of a file the page cache holds.
bool pageCacheTells(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char byte = 0;
    iovec one{&byte, 1};
    const bool tells = fd >= 0 && (::preadv2(fd, &one, 1, 0, RWF_NOWAIT) >= 0 || errno == EAGAIN);
    if (fd >= 0)
        ::close(fd);
    return tells;
}

}  // namespace

TEST(ReadAhead, OnOneCpuAFolderInMemoryOnlyIsNeverReadByTheRing)
{
    // tmpfs cannot tell what the page cache holds, and keeps every file in
    // memory: the caller reads alone.
    struct statfs fs {};
    if (::statfs("/dev/shm", &fs) != 0 || static_cast<unsigned long>(fs.f_type) != TMPFS_MAGIC)
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    std::string root = "/dev/shm/ondrilo-test-XXXXXX";
    ASSERT_NE(::mkdtemp(root.data()), nullptr);
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } remove{root};
    for (int f = 0; f < 5; ++f)
        std::ofstream(root + "/f" + std::to_string(f)) << "<TITLE>t" << f << "</TITLE>";
    Host host;
    host.subdirectories = false;
    const Built alone = build(root, std::nullopt, nullptr, host);
    const ondrilo::test::OnOneCpu one;
    LiveBuilder live(host);
    live.dirs.setDirectory(root);
    EXPECT_FALSE(live.builder.addLinksCommand().stopped);
    EXPECT_EQ(live.page.lines(), alone.lines);
    EXPECT_FALSE(live.builder.readAhead()->ringOpen());
}

TEST(ReadAhead, ARingTheKernelRefusesClosesNoDescriptorOfTheProcess)
{
    // Refused as where io_uring is disabled, here by a process that may
    // open no more files: what the process has open stays open, descriptor
    // 0 (the number a ring never set up holds) too.
    const int standIn = ::fcntl(0, F_GETFD) == -1 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const std::unique_ptr<ReadRing> ring = ReadRing::open(64);
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(ring, nullptr);
    EXPECT_NE(::fcntl(0, F_GETFD), -1);
    if (standIn >= 0)
        ::close(standIn);
}

TEST(ReadAhead, OnOneCpuTheRingReadsOnlyOnceAReadHasWaitedForTheDisk)
{
    // In memory the ring only adds its looks at the files: the caller reads
    // alone, asking the page cache first, until the cache misses, and from
    // that file on the ring reads, until it has read two folders in a row
    // without a wait. A file whose first page is in memory and the rest is
    // not keeps its title further on.
    TempTree t;
    const std::string folders = "abcde";
    for (const char folder : folders) {
        for (int f = 0; f < 5; ++f)
            t.file(std::string("r/") + folder + "/" + folder + std::to_string(f), "<TITLE>t</TITLE>");
    }
    t.file("r/a/a1", std::string(6000, ' ') + "<TITLE>further on</TITLE>");
    if (!ReadRing::open(1))
        GTEST_SKIP() << "the kernel gives no io_uring ring here";
    if (!pageCacheTells(t.path("r/a/a0")))
        GTEST_SKIP() << "this file system cannot tell what the page cache holds (overlayfs?)";
    const Built alone = build(t.path("r"), std::nullopt);
    const ondrilo::test::OnOneCpu one;
    // Whether the ring read in each folder, as seen at its first file, by
    // the folder's letter.
    const auto sweep = [&](std::string& ring) {
        Host host;
        LiveBuilder live(host);
        PageBuilder& builder = live.builder;
        std::set<Position> seen;
        std::uint64_t links = 0;
        host.onProgress = [&](const Progress& p) {
            // After a file's line (the folder's own progress comes first).
            if (p.links != std::exchange(links, p.links) && seen.insert(p.done).second)
                ring += builder.readAhead()->ringInHand() ? "R" : "-";
        };
        live.dirs.setDirectory(t.path("r"));
        EXPECT_FALSE(builder.addLinksCommand().stopped);
        EXPECT_EQ(live.page.lines(), alone.lines);
        return builder.readAhead()->ringOpen();
    };
    std::string ring;
    EXPECT_FALSE(sweep(ring));
    EXPECT_EQ(ring, "-----");
    if (!uncached(t.path("r/a/a1"), 4096) || !uncached(t.path("r/a/a2"), 0))
        GTEST_SKIP() << "the page cache keeps these files here";
    ring.clear();
    EXPECT_TRUE(sweep(ring));
    // The cache missed a1: the ring read a from a1 on, then b, and c too
    // unless the disk answered a's reads before the caller asked for them;
    // two folders read without a wait, and the caller reads alone again.
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.substr(0, 2), "-R");
    EXPECT_EQ(ring.substr(3), "--");
}

TEST_P(ReadAheadWays, AFilterChangedBetweenDirectoriesListsWhatTheNewFilterLists)
{
    const auto tree = [](TempTree& t) {
        for (int d = 0; d < 4; ++d) {
            for (int f = 0; f < 6; ++f) {
                const std::string name = "r/d" + std::to_string(d) + "/f" + std::to_string(f);
                t.file(name + ".htm", "<TITLE>h" + std::to_string(f) + "</TITLE>");
                t.file(name + ".txt", "<TITLE>t" + std::to_string(f) + "</TITLE>");
            }
        }
        t.file("r/top.txt", "<TITLE>top</TITLE>");
    };
    // The user picks another filter after the first directory is written,
    // or in the first pass, once it has listed two directories (and the
    // readers may have read their files).
    for (const int at : {6, 2}) {
        TempTree ahead, alone;
        tree(ahead);
        tree(alone);
        const auto narrow = [at](int& calls) {
            return [&calls, at](FilePane& files) {
                if (++calls == at)
                    files.setMask("*.htm");
            };
        };
        int aloneCalls = 0, aheadCalls = 0;
        const Built expected = build(alone.path("r"), std::nullopt, nullptr, {}, {}, narrow(aloneCalls));
        const Built got = build(ahead.path("r"), limits(), nullptr, {}, {}, narrow(aheadCalls));
        EXPECT_EQ(std::count_if(expected.lines.begin(), expected.lines.end(),
                                [](const std::string& l) { return l.find(".txt") != std::string::npos; }),
                  at == 6 ? 1 : 0)
            << at;
        EXPECT_EQ(linesBelow(got, ahead.path("r")), linesBelow(expected, alone.path("r"))) << at;
        EXPECT_EQ(got.failure, "") << at;
    }
}

TEST(ReadAhead, AFailureMetAheadIsToldAsTheScanInItsTurnTellsIt)
{
    // What the file becomes just before a reader opens it: the page and the
    // message are those of the scan made file by file after the same
    // change, made once the files were listed.
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
    } changes[] = {
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
        {"a FIFO",
         [](const std::string& path) {
             std::filesystem::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
         }},
        {"a folder",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }},
    };
    for (const auto& [what, change] : changes) {
        Host host;
        host.subdirectories = false;
        const auto tree = [](TempTree& t) {
            for (int f = 0; f < 20; ++f)
                t.file("d/f" + std::to_string(100 + f), "<TITLE>t" + std::to_string(f) + "</TITLE>");
        };
        TempTree ahead, alone;
        tree(ahead);
        tree(alone);
        auto seam = std::make_shared<Seam>();
        const auto opened = std::make_shared<Signal>();
        seam->beforeOpen = [opened, change = change, path = ahead.path("d/f107")](const std::string& name) {
            if (name == "f107") {
                change(path);
                opened->give();
            }
        };
        // The caller, at its first file, waits for a reader to come to f107.
        bool waited = false;
        Host holding = host;
        holding.onProgress = [&](const Progress&) {
            if (!std::exchange(waited, true)) {
                EXPECT_TRUE(opened->wait()) << what;
            }
        };
        const Built got = build(ahead.path("d"), way(ReadAhead::Way::Threads), seam, holding);
        const Built expected =
            build(alone.path("d"), std::nullopt, nullptr, host, [&] { change(alone.path("d/f107")); });
        EXPECT_TRUE(seam->opened("f107")) << what;
        EXPECT_EQ(got.lines, expected.lines) << what;
        // The same message, each about its own tree's file.
        EXPECT_EQ(got.failure.substr(0, got.failure.find(' ')), expected.failure.substr(0, expected.failure.find(' ')))
            << what;
        EXPECT_EQ(got.failure.empty(), expected.failure.empty()) << what;
    }
}

TEST(ReadAhead, AStopNeverWaitsForAReaderThatIsStuckAndTheCallerNeverOpensItsFile)
{
    // A reader stuck in a read that never answers (a hung share): the
    // caller, come to that file, waits for the reader a slice at a time and
    // never opens it a second time; the user stops, in one folder or in a
    // sweep's first pass, whose readers read the files it has listed.
    for (const bool sweep : {false, true}) {
        TempTree t;
        for (int f = 0; f < 10; ++f)
            t.file("d/f" + std::to_string(f), "<TITLE>t</TITLE>");
        t.file("d/s/f", "<TITLE>t</TITLE>");
        auto seam = std::make_shared<Seam>();
        const HeldReader inF9 = holdReaderIn(*seam, "f9");
        const std::shared_ptr<Signal>& stuck = inF9.reached;
        const std::shared_ptr<Signal>& release = inF9.release;
        Host host;
        host.subdirectories = sweep;
        bool stopping = false;
        // In one folder: the caller comes to f9 and its wait lets events
        // run, where the user stops. In a sweep: the user stops at the first
        // pass's first events point, once a reader is stuck in f9.
        host.events = [&] {
            if (sweep) {
                EXPECT_TRUE(stuck->wait());
            }
            stopping = true;
        };
        host.stop = [&] { return stopping; };
        // In one folder the caller, at its first file, waits until a reader
        // is stuck in f9, so that it comes to f9 after the reader.
        bool held = false;
        host.onProgress = [&](const Progress&) {
            if (!sweep && !std::exchange(held, true)) {
                EXPECT_TRUE(stuck->wait());
            }
        };
        const Built built = build(t.path("d"), way(ReadAhead::Way::Threads, sized(64, 1 << 20, 2)), seam, host);
        EXPECT_TRUE(built.stopped) << sweep;
        EXPECT_EQ(built.lines.size(), sweep ? 0u : 9u) << sweep;
        release->give();
    }
}

TEST(ReadAhead, TheCallerWaitsForTheReaderOfItsFileAndTakesWhatItRead)
{
    TempTree t;
    for (int f = 0; f < 10; ++f)
        t.file("d/f" + std::to_string(f), "<TITLE>t" + std::to_string(f) + "</TITLE>");
    Host host;
    host.subdirectories = false;
    const Built alone = build(t.path("d"), std::nullopt, nullptr, host);
    auto seam = std::make_shared<Seam>();
    const HeldReader inF9 = holdReaderIn(*seam, "f9");
    const std::shared_ptr<Signal>& reading = inF9.reached;
    const std::shared_ptr<Signal>& release = inF9.release;
    // The caller, at its first file, waits until the reader is in f9; when
    // it comes to f9 its waits let events run, and the reader goes on
    // after a few.
    bool held = false;
    host.onProgress = [&](const Progress&) {
        if (!std::exchange(held, true)) {
            EXPECT_TRUE(reading->wait());
        }
    };
    int waits = 0;
    host.events = [&] {
        if (++waits == 3)
            release->give();
    };
    EXPECT_EQ(build(t.path("d"), way(ReadAhead::Way::Threads, sized(64, 1 << 20, 1)), seam, host).lines, alone.lines);
    EXPECT_EQ(waits, 3);
}

TEST(ReadAhead, ThePaneMovedWhileTheSweepWaitsLeavesItInItsFolder)
{
    // The sweep shows each folder it enters in the pane. The user opens
    // another folder while the caller waits for a reader: the pane lets go
    // of the folder it had open, and the sweep reads on in it (the check of
    // the file read, then the files after it).
    TempTree t;
    for (int f = 0; f < 10; ++f)
        t.file("r/d/f" + std::to_string(f), "<TITLE>t" + std::to_string(f) + "</TITLE>");
    t.file("e/g", "<TITLE>elsewhere</TITLE>");
    const Built alone = build(t.path("r"), std::nullopt);
    auto seam = std::make_shared<Seam>();
    const HeldReader inF9 = holdReaderIn(*seam, "f9");
    const std::shared_ptr<Signal>& reading = inF9.reached;
    const std::shared_ptr<Signal>& release = inF9.release;
    Host host;
    LiveBuilder live(host);
    live.builder.setReadAhead(way(ReadAhead::Way::Threads, sized(64, 1 << 20, 1)), seam);
    // The caller, at its first link, waits until the reader is in f9.
    bool held = false;
    host.onProgress = [&](const Progress& p) {
        if (p.links > 0 && !std::exchange(held, true)) {
            EXPECT_TRUE(reading->wait());
        }
    };
    bool moved = false;
    host.events = [&] {
        if (held && !std::exchange(moved, true)) {
            live.dirs.setDirectory(t.path("e"));
            release->give();
        }
    };
    live.dirs.setDirectory(t.path("r"));
    live.builder.addLinksCommand();
    release->give();
    EXPECT_TRUE(moved);
    EXPECT_EQ(live.page.lines(), alone.lines);
}

TEST_P(ReadAheadWays, AFileReplacedOrRewrittenAfterItWasReadAheadGivesItsNewTitle)
{
    // The caller is held at its first file until f5 was read ahead; then
    // f5 is replaced, or written anew in place, before its turn.
    const struct {
        const char* what;
        std::function<void(TempTree&)> change;
    } changes[] = {
        {"replaced by a rename",
         [](TempTree& t) {
             t.file("d/new", "<TITLE>new</TITLE>");
             std::filesystem::rename(t.path("d/new"), t.path("d/f5"));
         }},
        {"rewritten in place", [](TempTree& t) { t.file("d/f5", "<TITLE>NEW</TITLE>"); }},
    };
    for (const auto& [what, change] : changes) {
        TempTree t;
        for (int f = 0; f < 8; ++f)
            t.file("d/f" + std::to_string(f), "<TITLE>old</TITLE>");
        auto seam = std::make_shared<Seam>();
        const auto read = givenOnceRead(*seam, "f5");
        Host host;
        host.subdirectories = false;
        bool changed = false;
        host.onProgress = [&](const Progress&) {
            if (std::exchange(changed, true))
                return;
            // The ring read it at the start; a reader once it comes to it.
            if (GetParam() == ReadAhead::Way::Threads) {
                EXPECT_TRUE(read->wait()) << what;
            }
            change(t);
        };
        const Built got = build(t.path("d"), limits(), seam, host);
        ASSERT_EQ(got.lines.size(), 8u) << what;
        EXPECT_NE(
            got.lines[5].find(std::string(what)[0] == 'r' && std::string(what)[1] == 'e' && std::string(what)[2] == 'p'
                                  ? ">new<"
                                  : ">NEW<"),
            std::string::npos)
            << what << ": " << got.lines[5];
    }
}

TEST(ReadAhead, AStartIsFreshOnlyIfItsFileChangedAWholeStepOfItsTimesBeforeItWasRead)
{
    // A change later in the step a file system's times keep (a tick of the
    // kernel's clock, 10 ms on FAT and exFAT, whole seconds elsewhere)
    // leaves the same times: only a change in an earlier step is surely
    // the one read.
    const struct {
        timespec changed, looked;
        bool fresh;
    } cases[] = {
        {{100, 5}, {100, 6}, true},  // nanoseconds: before the tick read in
        {{100, 5}, {100, 5}, false},
        {{100, 0}, {101, 999'999'999}, false},  // whole seconds: two before
        {{100, 0}, {102, 0}, true},
        {{100, 10'000'000}, {100, 16'000'000}, false},  // hundredths
        {{100, 10'000'000}, {100, 20'000'000}, true},
        {{100, 990'000'000}, {100, 995'000'000}, false},
        {{100, 990'000'000}, {101, 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(changedSurelyBefore(c.changed, c.looked), c.fresh)
            << c.changed.tv_sec << "." << c.changed.tv_nsec << " looked " << c.looked.tv_sec << "." << c.looked.tv_nsec;
    }
}

TEST_P(ReadAheadWays, AFolderReplacedAfterItsFilesWereForeseenIsReadAgain)
{
    // The queued folder r/b is replaced by another of the same name and
    // files once its files were read ahead: what was read in the old one
    // must not reach the page.
    const auto tree = [](TempTree& t) {
        for (int f = 0; f < 4; ++f) {
            t.file("r/a/a" + std::to_string(f), "<TITLE>a</TITLE>");
            t.file("r/b/b" + std::to_string(f), "<TITLE>old</TITLE>");
        }
    };
    const auto replace = [](TempTree& t) {
        std::filesystem::rename(t.path("r/b"), t.path("r/.gone"));
        for (int f = 0; f < 4; ++f)
            t.file("r/b/b" + std::to_string(f), "<TITLE>new</TITLE>");
    };
    TempTree ahead, alone;
    tree(ahead);
    tree(alone);
    const Built expected = build(alone.path("r"), std::nullopt, nullptr, {}, [&] { replace(alone); });
    auto seam = std::make_shared<Seam>();
    const auto bRead = givenOnceRead(*seam, "b3");
    Host host;
    bool replaced = false;
    // At the second pass's first step: the readers have read b's files.
    host.onProgress = [&](const Progress& p) {
        if (p.pass != Progress::Pass::Writing || std::exchange(replaced, true))
            return;
        if (GetParam() == ReadAhead::Way::Threads) {
            EXPECT_TRUE(bRead->wait());
        }
        replace(ahead);
    };
    const Built got = build(ahead.path("r"), limits(sized(64, 1 << 20, 1)), seam, host);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(linesBelow(got, ahead.path("r")), linesBelow(expected, alone.path("r")));
    EXPECT_EQ(std::count_if(got.lines.begin(), got.lines.end(),
                            [](const std::string& l) { return l.find("old") != std::string::npos; }),
              0);
}

TEST(ReadAhead, TheReadersReadTheFilesOfTheFoldersTheFirstPassHasListedBeforeTheSecondBegins)
{
    TempTree t;
    for (const char folder : std::string("abcde")) {
        for (int f = 0; f < 5; ++f)
            t.file(std::string("r/") + folder + "/" + folder + std::to_string(f), "<TITLE>t</TITLE>");
    }
    const Built alone = build(t.path("r"), std::nullopt);
    auto seam = std::make_shared<Seam>();
    const auto lastFolderRead = std::make_shared<Signal>();
    seam->afterRead = [lastFolderRead](const std::string& name) {
        if (name[0] == 'e')
            lastFolderRead->give();
    };
    Host host;
    bool waited = false;
    // The second pass waits, at its first step, for a reader to come to
    // the last folder's files: it never would without the first pass's
    // listings, since the second has not started a folder yet.
    host.onProgress = [&](const Progress& p) {
        if (p.pass == Progress::Pass::Writing && !std::exchange(waited, true)) {
            EXPECT_TRUE(lastFolderRead->wait());
        }
    };
    const Built got = build(t.path("r"), way(ReadAhead::Way::Threads), seam, host);
    EXPECT_TRUE(waited);
    EXPECT_EQ(got.lines, alone.lines);
}

TEST(ReadAhead, ANameLeftOutIsNeverOpenedByAReader)
{
    // Neither the mask nor the names the user left out reach the readers,
    // in the first pass or in the second. (The ring's opens are the
    // kernel's: the command line's test watches them with inotify.)
    TempTree t;
    for (int d = 0; d < 3; ++d) {
        for (const char* name : {"a.htm", "secret.htm", "b.txt", "c.htm"})
            t.file("r/d" + std::to_string(d) + "/" + name, "<TITLE>t</TITLE>");
    }
    auto seam = std::make_shared<Seam>();
    Host host;
    host.excludes = [](std::string_view name) { return name.rfind("secret", 0) == 0; };
    const Built got = build(t.path("r"), way(ReadAhead::Way::Threads), seam, host, {},
                            [](FilePane& files) { files.setMask("*.htm"); });
    EXPECT_EQ(
        std::count_if(got.lines.begin(), got.lines.end(), [](const std::string& l) { return l.rfind("<LI>", 0) == 0; }),
        6);
    for (const std::string& name : seam->openedNames())
        EXPECT_TRUE(name == "a.htm" || name == "c.htm") << name;
}

TEST(ReadAhead, AReaderKeepsNoCopyOfTheProcesssDescriptors)
{
    // A reader that reads in a descriptor table of its own lets the copies
    // of the process's descriptors go at once: a pipe its owner closes while
    // the reader runs reads as closed, as a saved file or a socket would.
    // One reader: the one seen reading has let them go.
    TempTree t;
    for (int f = 0; f < 20; ++f)
        t.file("d/f" + std::to_string(f), "<TITLE>t</TITLE>");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const FileDescriptor readEnd(ends[0]);
    auto seam = std::make_shared<Seam>();
    const auto reading = givenOnceRead(*seam, "f10");
    Host host;
    host.subdirectories = false;
    bool closed = false;
    bool hungUp = false;
    host.onProgress = [&](const Progress&) {
        if (std::exchange(closed, true))
            return;
        EXPECT_TRUE(reading->wait());
        ::close(ends[1]);
        pollfd end{readEnd.get(), POLLIN, 0};
        hungUp = ::poll(&end, 1, 0) == 1 && (end.revents & POLLHUP) != 0;
    };
    EXPECT_EQ(build(t.path("d"), way(ReadAhead::Way::Threads, sized(64, 1 << 20, 1)), seam, host).lines.size(), 20u);
    EXPECT_TRUE(hungUp);
}

TEST(ReadAhead, CommandAfterCommandLeavesNoDescriptorBehind)
{
    // Each read-ahead has its wake-up for the caller. A reader with a table
    // of its own takes its copy with it; the process's own is the caller's
    // to close (a reader that ends last must not close it in its own table).
    bool own = false;
#if !defined(__SANITIZE_THREAD__)  // under which readers keep to the process's table
    std::thread([&] { own = ::close_range(~0U, ~0U, 0) == 0 && ::unshare(CLONE_FILES) == 0; }).join();
#endif
    if (!own)
        GTEST_SKIP() << "a thread may not take a descriptor table of its own here: the last reader closes the "
                        "wake-up, whenever it ends";
    TempTree t;
    for (int f = 0; f < 20; ++f)
        t.file("d/f" + std::to_string(f), "<TITLE>t</TITLE>");
    Host host;
    host.subdirectories = false;
    const auto limits = way(ReadAhead::Way::Threads, sized(64, 1 << 20, 2));
    (void)build(t.path("d"), limits, nullptr, host);
    const std::size_t before = Seam::openDescriptors();
    for (int run = 0; run < 5; ++run)
        EXPECT_EQ(build(t.path("d"), limits, nullptr, host).lines.size(), 20u);
    EXPECT_EQ(Seam::openDescriptors(), before);
}

TEST(ReadAhead, TheDescriptorsHeldStayFewWhateverTheTree)
{
    // 300 folders of 20 files, read by 4 readers: at most one folder per
    // reader and two more, a file per reader, and the caller's wake-up.
    TempTree t;
    for (int d = 0; d < 300; ++d) {
        for (int f = 0; f < 20; ++f)
            t.file("r/d" + std::to_string(d) + "/f" + std::to_string(f), "<TITLE>t</TITLE>");
    }
    const Built alone = build(t.path("r"), std::nullopt);
    auto seam = std::make_shared<Seam>();
    const std::size_t before = Seam::openDescriptors();
    const Built got = build(t.path("r"), way(ReadAhead::Way::Threads, sized(64, 1 << 20, 4)), seam);
    EXPECT_EQ(got.lines, alone.lines);
    // Beside the read-ahead's own: the caller's folder (a copy of the
    // pane's), the pane's, and the file the caller scans. A reader with a
    // table of its own holds there a folder, a file and the caller's
    // wake-up, beside its copies of standard input, output and error.
    constexpr std::size_t kStandard = 3;
    EXPECT_LE(seam->mostOpen() + 4 * (std::max(seam->mostOwn(), kStandard) - kStandard), before + (4 * 2 + 2 + 1) + 4);
    EXPECT_LE(seam->mostOwn(), kStandard + 3);
    EXPECT_EQ(seam->copies(), 0u);
}

TEST_P(ReadAheadWays, UnderAnOpenFileLimitOf64ThePageIsTheOneAnUnlimitedRunWrites)
{
    TempTree t;
    for (int d = 0; d < 1500; ++d)
        t.file("r/d" + std::to_string(d / 30) + "/e" + std::to_string(d) + "/f", "<TITLE>t</TITLE>");
    const Built alone = build(t.path("r"), std::nullopt);
    const ReadAhead::Limits chosen = limits();
    const int rc = ondrilo::test::runInChild([&] {
        const rlimit low{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
            return 2;
        const Built got = build(t.path("r"), chosen);
        return got.lines == alone.lines && got.failure.empty() ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

TEST(ReadAhead, AnAllocationThatFailsInAReaderLeavesThePageWhole)
{
    TempTree t;
    makeVariedTree(t);
    const Built alone = build(t.path("tree"), std::nullopt);
    // Out of memory as a reader opens every third file, outside the scan
    // that would catch it: the readers go on, or stop, and the caller reads
    // what they left.
    auto seam = std::make_shared<Seam>();
    const auto opens = std::make_shared<std::atomic<int>>(0);
    seam->beforeOpen = [opens](const std::string&) {
        if (++*opens % 3 == 0)
            throw std::bad_alloc();
    };
    const Built got = build(t.path("tree"), way(ReadAhead::Way::Threads), seam);
    EXPECT_EQ(got.lines, alone.lines);
    EXPECT_EQ(got.failure, "");
    EXPECT_GT(*opens, 0);
}

TEST(ReadAhead, TheReadersReadOnFromOneCommandToTheNext)
{
    // The window keeps one read-ahead for its whole session: a reader woken
    // for a file that another took meanwhile must not stay idle for the
    // commands that follow. The last of many one-folder commands holds its
    // caller at its first file until a reader has read one of its files.
    TempTree t;
    // One file a folder: the caller often takes it itself before the reader
    // woken for it comes; then a folder of ten.
    for (int d = 0; d < 59; ++d)
        t.file("d" + std::to_string(d) + "/f", "<TITLE>t</TITLE>");
    for (int f = 0; f < 10; ++f)
        t.file("d59/f" + std::to_string(f), "<TITLE>t</TITLE>");
    Host host;
    host.subdirectories = false;
    LiveBuilder live(host);
    PageBuilder& builder = live.builder;
    DirectoryPane& dirs = live.dirs;
    auto seam = std::make_shared<Seam>();
    builder.setReadAhead(way(ReadAhead::Way::Threads, sized(64, 1 << 20, 4)), seam);
    for (int d = 0; d < 59; ++d) {
        dirs.setDirectory(t.path("d" + std::to_string(d)));
        builder.addLinksCommand();
    }
    const auto read = std::make_shared<Signal>();
    seam->beforeOpen = [read](const std::string&) { read->give(); };
    bool held = false;
    host.onProgress = [&](const Progress&) {
        if (!std::exchange(held, true)) {
            EXPECT_TRUE(read->wait());
        }
    };
    dirs.setDirectory(t.path("d59"));
    builder.addLinksCommand();
    EXPECT_TRUE(held);
    EXPECT_EQ(live.page.size(), 69u);
}

TEST(ReadAhead, TheTitlesTheCallerTakesMakeRoomForMore)
{
    // The bytes of the titles read ahead are bounded: as the caller takes
    // them, the readers read further. At the second pass's step for the
    // 20th folder the caller waits for a reader to come to its files.
    TempTree t;
    char name[32];
    for (int d = 0; d < 30; ++d) {
        for (int f = 0; f < 5; ++f) {
            std::snprintf(name, sizeof name, "r/d%02d/d%02d-f%d", d, d, f);
            t.file(name, "<TITLE>" + std::string(900, 't') + "</TITLE>");
        }
    }
    const Built alone = build(t.path("r"), std::nullopt);
    auto seam = std::make_shared<Seam>();
    const auto twentieth = std::make_shared<Signal>();
    seam->afterRead = [twentieth](const std::string& file) {
        if (file.rfind("d19-", 0) == 0)
            twentieth->give();
    };
    Host host;
    bool held = false;
    host.onProgress = [&](const Progress& p) {
        if (p.pass == Progress::Pass::Writing && p.done == 21 && !std::exchange(held, true)) {
            EXPECT_TRUE(twentieth->wait());
        }
    };
    const Built got = build(t.path("r"), way(ReadAhead::Way::Threads, sized(64, 5000, 2)), seam, host);
    EXPECT_TRUE(held);
    EXPECT_EQ(got.lines, alone.lines);
}

TEST(ReadAhead, AFileThatNeverAnswersHoldsUpOnlyItselfNotTheFilesClaimedBesideIt)
{
    // A reader takes several files of a folder ahead at once and hangs in
    // the first of them it reads; at the folder's turn the caller scans the
    // others itself and waits only for that one, where the user stops.
    TempTree t;
    for (int f = 0; f < 8; ++f)
        t.file("r/d/f" + std::to_string(f), "<TITLE>t</TITLE>");
    auto seam = std::make_shared<Seam>();
    const auto stuck = std::make_shared<Signal>();
    const auto release = std::make_shared<Signal>();
    const auto hung = std::make_shared<std::string>();
    seam->beforeRead = [stuck, release, hung](const std::string& file) {
        {
            const std::lock_guard lock(stuck->mutex);
            if (stuck->given)
                return;
            *hung = file;
        }
        stuck->give();
        release->wait();
    };
    Host host;
    bool writing = false, waiting = false;
    // At the second pass's first step a reader is in d's first file; the
    // caller's first wait lets events run, where the user stops.
    host.onProgress = [&](const Progress& p) {
        if (p.pass == Progress::Pass::Writing && !std::exchange(writing, true)) {
            EXPECT_TRUE(stuck->wait());
        }
    };
    host.events = [&] { waiting = waiting || writing; };
    host.stop = [&] { return waiting; };
    const Built got = build(t.path("r"), way(ReadAhead::Way::Threads, sized(64, 1 << 20, 1)), seam, host);
    release->give();
    ASSERT_FALSE(hung->empty());
    EXPECT_TRUE(got.stopped);
    // The lines of every file before the hung one, in the page's order.
    const std::size_t before = static_cast<std::size_t>(hung->back() - '0');
    EXPECT_EQ(got.lines.size(), 1 + before) << *hung;
}

TEST(ReadAhead, TheFoldersAtTheDepthBoundAreReadAheadToo)
{
    // With a depth bound the deepest folders are listed without their
    // subfolders: their files are still handed to the readers, which read
    // them before the second pass begins.
    TempTree t;
    for (int f = 0; f < 5; ++f)
        t.file("r/a/b/f" + std::to_string(f), "<TITLE>t</TITLE>");
    t.file("r/a/b/c/deeper", "<TITLE>t</TITLE>");
    Host host;
    host.depth = 2;
    const Built alone = build(t.path("r"), std::nullopt, nullptr, host);
    auto seam = std::make_shared<Seam>();
    const auto deepRead = std::make_shared<Signal>();
    seam->afterRead = [deepRead](const std::string&) { deepRead->give(); };
    bool held = false;
    host.onProgress = [&](const Progress& p) {
        if (p.pass == Progress::Pass::Writing && !std::exchange(held, true)) {
            EXPECT_TRUE(deepRead->wait());
        }
    };
    const Built got = build(t.path("r"), way(ReadAhead::Way::Threads), seam, host);
    EXPECT_TRUE(held);
    EXPECT_EQ(got.lines, alone.lines);
}

TEST(ReadAhead, ASpinningDiskGetsOneReadInFlight)
{
    class Fake final : public FileSystem {
    public:
        VirtualPlaces places;
        const VirtualPlaces& virtualPlaces() const override { return places; }
        bool shortReadEndsFile(int) const override { return true; }
        bool rotates(dev_t) const override { return true; }
    } fake;
    TempTree t;
    for (int f = 0; f < 40; ++f)
        t.file("d/s/f" + std::to_string(f), "<TITLE>t</TITLE>");
    const Built alone = build(t.path("d"), std::nullopt);
    auto seam = std::make_shared<Seam>();
    const Built got = build(t.path("d"), way(ReadAhead::Way::Threads), seam, {}, {}, {}, &fake);
    EXPECT_LE(seam->mostReading(), 1u);
    EXPECT_EQ(got.lines, alone.lines);
}

TEST(ReadAhead, ADiskSpinsWhereItsQueueSaysSoUnlessItIsAVirtioDisk)
{
    // A tree laid out as the kernel lists block devices by number: a disk's
    // own queue, a partition whose queue is its disk's, one folder up, and
    // a virtual machine's virtio disk, which says it rotates whatever
    // stands behind it.
    TempTree t;
    namespace fs = std::filesystem;
    const auto disk = [&](const std::string& name, const char* rotational, const char* driver) {
        t.file("devices/" + name + "/queue/rotational", std::string(rotational) + "\n");
        if (driver) {
            t.file("drivers/" + std::string(driver) + "/.keep", "");
            fs::create_directories(t.path("devices/" + name + "/device"));
            fs::create_directory_symlink(t.path("drivers/" + std::string(driver)),
                                         t.path("devices/" + name + "/device/driver"));
        }
    };
    disk("sda", "1", "sd");
    disk("nvme0n1", "0", "nvme");
    disk("vda", "1", "virtio_blk");
    fs::create_directories(t.path("devices/sda/sda1"));
    fs::create_directories(t.path("block"));
    for (const auto& [number, where] : {std::pair{"8:0", "devices/sda"}, std::pair{"8:1", "devices/sda/sda1"},
                                        std::pair{"259:0", "devices/nvme0n1"}, std::pair{"254:0", "devices/vda"}})
        fs::create_directory_symlink(t.path(where), t.path(std::string("block/") + number));
    const SystemFileSystem system(std::vector<Mount>{}, t.path("block"));
    const struct {
        dev_t device;
        bool spins;
    } cases[] = {
        {makedev(8, 0), true},     // a spinning disk
        {makedev(8, 1), true},     // its partition
        {makedev(259, 0), false},  // a disk that says it does not spin
        {makedev(254, 0), false},  // a virtio disk: cannot tell
        {makedev(7, 0), false},    // no queue to ask
    };
    for (const auto& c : cases)
        EXPECT_EQ(system.rotates(c.device), c.spins) << major(c.device) << ":" << minor(c.device);
}
