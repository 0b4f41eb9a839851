// The read-ahead of the files' starts, every way (the ring, the reader
// threads, and the default that picks one of them folder by folder): the
// page it gives is the page of the scan made file by file, a failure met
// ahead is told as that scan tells it, and a reader thread that is stuck
// never holds up a stop or the end.

#include "core/failure.h"
#include "core/reading/file_system.h"
#include "core/reading/read_ahead.h"
#include "core/sweep/page_builder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    // Once the command has ended, while its read-ahead is still there.
    std::function<void()> finished;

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
};

struct Built {
    std::vector<std::string> lines;
    std::string failure;  // the message that ended the command, if one did
    bool stopped = false;
};

// Builds the page of `root` with the read-ahead as given; `prepare` may set
// a seam on the builder's read-ahead, `listed` runs once the files are listed.
Built build(const std::string& root, std::optional<ReadAhead::Limits> limits,
            const std::function<void(PageBuilder&)>& prepare = {}, Host host = {},
            const std::function<void()>& listed = {}, const std::function<void(FilePane&)>& events = {})
{
    ByteNameOrder order;
    FilePane files(order);
    DirectoryPane dirs(order, files);
    LineList page;
    SweepQueue queue;
    if (events)
        host.events = [&] { events(files); };
    PageBuilder builder(host, page, queue, dirs, files);
    builder.setReadAhead(limits);
    if (prepare)
        prepare(builder);
    Built built;
    try {
        dirs.setDirectory(root);
        if (listed)
            listed();
        built.stopped = builder.addLinksCommand().stopped;
        if (host.finished)
            host.finished();
    } catch (const Failure& f) {
        built.failure = std::string(f.what()) + " " + f.path();
    }
    built.lines = page.lines();
    return built;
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

const char* nameOf(ReadAhead::Way way)
{
    return way == ReadAhead::Way::Ring ? "ring" : way == ReadAhead::Way::Threads ? "threads" : "best";
}

unsigned cpusHere()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// This thread on one of its CPUs, while it lasts.
class OnOneCpu {
public:
    OnOneCpu()
    {
        CPU_ZERO(&before_);
        EXPECT_EQ(::sched_getaffinity(0, sizeof before_, &before_), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    ~OnOneCpu() { ::sched_setaffinity(0, sizeof before_, &before_); }
    OnOneCpu(const OnOneCpu&) = delete;
    OnOneCpu& operator=(const OnOneCpu&) = delete;

private:
    cpu_set_t before_;
};

// Each test runs every way; the ring only where this kernel gives one (it
// is often disabled in containers), which the test then says.
class ReadAheadWays : public testing::TestWithParam<ReadAhead::Way> {
protected:
    void SetUp() override
    {
        if (GetParam() == ReadAhead::Way::Ring && ReadAhead(way(ReadAhead::Way::Ring)).way() != ReadAhead::Way::Ring)
            GTEST_SKIP() << "no io_uring ring here: the threads are the read-ahead";
    }
    ReadAhead::Limits limits(ReadAhead::Limits l = {}) const { return way(GetParam(), l); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(, ReadAheadWays,
                         testing::Values(ReadAhead::Way::Threads, ReadAhead::Way::Ring, ReadAhead::Way::Best),
                         [](const auto& param) { return std::string(nameOf(param.param)); });

TEST_P(ReadAheadWays, GivesThePageOfTheScanMadeFileByFileWhateverItsBounds)
{
    TempTree t;
    makeVariedTree(t);
    const Built alone = build(t.path("tree"), std::nullopt);
    ASSERT_EQ(alone.failure, "");
    ASSERT_GT(alone.lines.size(), 240u);
    for (const ReadAhead::Limits bounds :
         {ReadAhead::Limits{}, ReadAhead::Limits{1, 1 << 20, 1}, ReadAhead::Limits{3, 1 << 20, 8},
          ReadAhead::Limits{64, 1, 4}, ReadAhead::Limits{64, 1 << 20, 0}}) {
        EXPECT_EQ(build(t.path("tree"), limits(bounds)).lines, alone.lines) << bounds.files << " " << bounds.readers;
    }
}

TEST(ReadAhead, TheDefaultBeginsWithTheThreadsWhereThereIsACpuForThemElseWithTheRing)
{
    const bool ring = ReadAhead(way(ReadAhead::Way::Ring)).way() == ReadAhead::Way::Ring;
    EXPECT_EQ(ReadAhead(way(ReadAhead::Way::Threads)).way(), ReadAhead::Way::Threads);
    if (cpusHere() > 1) {
        EXPECT_EQ(ReadAhead(ReadAhead::Limits{}).way(), ReadAhead::Way::Threads);
    }
    const OnOneCpu pinned;
    EXPECT_EQ(ReadAhead(ReadAhead::Limits{}).way(), ring ? ReadAhead::Way::Ring : ReadAhead::Way::Threads);
}

TEST(ReadAhead, TheDefaultTakesTheRingAfterAFolderWhoseFilesCameFromTheDeviceAndTheThreadsAfterOneFromMemory)
{
    if (ReadAhead(way(ReadAhead::Way::Ring)).way() != ReadAhead::Way::Ring)
        GTEST_SKIP() << "no io_uring ring here: the threads are the read-ahead";
    if (ReadAhead(ReadAhead::Limits{}).way() != ReadAhead::Way::Threads)
        GTEST_SKIP() << "one CPU: the ring alone";
    TempTree t;
    for (const char folder : {'a', 'b', 'c'}) {
        for (int f = 10; f < 22; ++f)
            t.file(std::string("r/") + folder + "/" + folder + std::to_string(f), "<TITLE>t</TITLE>");
    }
    // A title past the first read: the scan reads on, which the ring serves
    // from memory too, without a wait for the device.
    t.file("r/c/c22", std::string(9990, ' ') + "<TITLE>" + std::string(300, 'f') + "</TITLE>");
    const Built alone = build(t.path("r"), std::nullopt);
    // As the readers find them, b's files are not in memory, or they are.
    for (const bool bFromDevice : {true, false}) {
        ReadAhead* ahead = nullptr;
        // What the seams share lives as long as the readers that call them,
        // which may outlive the command.
        struct Seen {
            const std::thread::id caller = std::this_thread::get_id();
            std::mutex mutex;
            std::condition_variable looked;
            int bReadByReaders = 0;
        };
        const auto seen = std::make_shared<Seen>();
        std::map<char, int> listings;
        std::vector<ReadAhead::Way> after;  // the way of the folder after a, b and c
        const Built got = build(
            t.path("r"), ReadAhead::Limits{},
            [&](PageBuilder& b) {
                ahead = b.readAhead();
                ahead->setInMemoryForTests(
                    [bFromDevice](const std::string& name) { return !bFromDevice || name[0] != 'b'; });
                // The caller's own scan of b's first file waits until the
                // readers began two of b's files: they look at those.
                ahead->setHookForTests([seen](const std::string& name) {
                    std::unique_lock lock(seen->mutex);
                    if (name[0] != 'b')
                        return;
                    if (std::this_thread::get_id() != seen->caller) {
                        ++seen->bReadByReaders;
                        seen->looked.notify_all();
                    } else if (name == "b10") {
                        seen->looked.wait(lock, [&] { return seen->bReadByReaders >= 2; });
                    }
                });
            },
            {}, {},
            [&](FilePane& files) {
                // The first pass lists every folder once before the second
                // writes them: a folder's second listing is the one after
                // its lines.
                if (files.entries().empty() || ++listings[files.entries().front()[0]] != 2)
                    return;
                if (files.entries().front()[0] == 'b' && bFromDevice) {
                    // What the looks found is told once their reads end,
                    // before the next folder starts.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                    while (ahead->way() != ReadAhead::Way::Ring && std::chrono::steady_clock::now() < until)
                        std::this_thread::yield();
                }
                after.push_back(ahead->way());
            });
        EXPECT_EQ(got.lines, alone.lines) << bFromDevice;
        const auto threads = ReadAhead::Way::Threads;
        const auto ring = ReadAhead::Way::Ring;
        // c, read by the ring, never made it wait: its files are in memory,
        // also where a scan read on.
        EXPECT_EQ(after, (bFromDevice ? std::vector{threads, ring, threads} : std::vector{threads, threads, threads}));
    }
}

TEST_P(ReadAheadWays, AFailureMetAheadIsToldAsTheScanInItsTurnTellsIt)
{
    // What the file becomes just before its start is read, by a reader or
    // in its turn: the page and the message are those of the scan made file
    // by file after the same change, made once the files were listed.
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
        // What the seam holds lives as long as the reader that calls it.
        const auto changed = std::make_shared<std::atomic<int>>(0);
        const Built got = build(
            ahead.path("d"), limits(),
            [&, change = change](PageBuilder& b) {
                b.readAhead()->setHookForTests([changed, change, path = ahead.path("d/f107")](const std::string& name) {
                    if (name == "f107" && (*changed)++ == 0)
                        change(path);
                });
            },
            host);
        const Built expected = build(alone.path("d"), std::nullopt, {}, host, [&] { change(alone.path("d/f107")); });
        EXPECT_EQ(*changed, 1) << what;
        EXPECT_EQ(got.lines, expected.lines) << what;
        // The same message, each about its own tree's file.
        EXPECT_EQ(got.failure.substr(0, got.failure.find(' ')), expected.failure.substr(0, expected.failure.find(' ')))
            << what;
        EXPECT_EQ(got.failure.empty(), expected.failure.empty()) << what;
    }
}

// The ring has no reader of ours to be stuck: its reads are the kernel's,
// and its caller waits only for the file whose turn it is.
TEST(ReadAhead, AStopNeverWaitsForAReaderThreadThatIsStuck)
{
    // In one folder, or in a sweep's first pass, whose readers read the
    // files it has listed.
    for (const bool sweep : {false, true}) {
        TempTree t;
        for (int f = 0; f < 10; ++f)
            t.file("d/f" + std::to_string(f), "<TITLE>t</TITLE>");
        t.file("d/s/f", "<TITLE>t</TITLE>");
        std::promise<void> stuck, release;
        std::shared_future<void> released = release.get_future().share();
        Host host;
        host.subdirectories = sweep;
        int checks = 0;
        // The first file is done (or the first pass has listed d and comes to
        // d/s); by then a reader is stuck in the last file's read, and the user
        // stops.
        std::future<void> readerStuck = stuck.get_future();
        host.stop = [&, first = sweep ? 2 : 1] {
            if (++checks == first)
                readerStuck.wait();
            return checks >= first;
        };
        const Built built = build(
            t.path("d"), way(ReadAhead::Way::Threads, ReadAhead::Limits{64, 1 << 20, 2}),
            [&](PageBuilder& b) {
                b.readAhead()->setHookForTests([&, released](const std::string& name) {
                    if (name == "f9") {
                        stuck.set_value();
                        released.wait();
                    }
                });
            },
            host);
        EXPECT_TRUE(built.stopped) << sweep;
        EXPECT_EQ(built.lines.size(), sweep ? 0u : 1u) << sweep;
        release.set_value();
    }
}

TEST_P(ReadAheadWays, ASpinningDiskGetsOneReadInFlightAndOthersAsManyAsTheWayKeeps)
{
    class Fake final : public FileSystem {
    public:
        bool spins = false;
        VirtualPlaces places;
        const VirtualPlaces& virtualPlaces() const override { return places; }
        bool shortReadEndsFile(int) const override { return true; }
        bool rotates(dev_t) const override { return spins; }
    } fake;
    TempTree t;
    for (int f = 0; f < 8; ++f)
        t.file("d/s/f" + std::to_string(f), "<TITLE>t</TITLE>");
    const Built alone = build(t.path("d"), std::nullopt);
    for (const bool spins : {true, false}) {
        fake.spins = spins;
        // What the seam shares lives as long as the reader that calls it,
        // and asks the read-ahead only while the command runs.
        struct Seen {
            std::mutex mutex;
            const ReadAhead* ahead = nullptr;
            unsigned most = 0;
        };
        const auto seen = std::make_shared<Seen>();
        Host host;
        host.finished = [seen] {
            const std::lock_guard lock(seen->mutex);
            seen->ahead = nullptr;
        };
        const Built built = build(
            t.path("d"), limits(),
            [&](PageBuilder& b) {
                b.setFileSystem(fake);
                seen->ahead = b.readAhead();
                b.readAhead()->setHookForTests([seen](const std::string&) {
                    const std::lock_guard lock(seen->mutex);
                    if (seen->ahead)
                        seen->most = std::max(seen->most, seen->ahead->inFlight());
                });
            },
            host);
        // The default reads from memory on one core beside the caller's.
        const unsigned readers =
            GetParam() == ReadAhead::Way::Best && ReadAhead(limits()).way() == ReadAhead::Way::Threads
                ? std::min(ReadAhead::Limits{}.readers, std::max(1u, cpusHere() - 1))
                : ReadAhead::Limits{}.readers;
        const auto many = ReadAhead(limits()).way() == ReadAhead::Way::Ring ? ReadAhead::Limits{}.files : readers;
        EXPECT_EQ(seen->most, spins ? 1u : many) << spins;
        EXPECT_EQ(built.lines, alone.lines);
    }
}

// Where the device makes the caller wait, the ring's window crosses into the
// sweep's next directories; here it crosses at once.
ReadAhead::Limits crossingAtOnce(ReadAhead::Limits limits = {})
{
    limits.way = ReadAhead::Way::Ring;
    limits.waitsBeforeCrossing = 0;
    return limits;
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

// Every way crosses: the ring here at once, the threads whenever the
// current folder has no file left for them.
class ReadAheadAcross : public testing::TestWithParam<ReadAhead::Way> {
protected:
    void SetUp() override
    {
        if (GetParam() == ReadAhead::Way::Ring && ReadAhead(crossingAtOnce()).way() != ReadAhead::Way::Ring)
            GTEST_SKIP() << "no io_uring ring here";
    }
    // The ring crosses at once, also as the default where this process
    // has one CPU (and the default is the ring).
    ReadAhead::Limits limits(ReadAhead::Limits l = {}) const
    {
        l = crossingAtOnce(l);
        l.way = GetParam();
        return l;
    }
};

INSTANTIATE_TEST_SUITE_P(, ReadAheadAcross,
                         testing::Values(ReadAhead::Way::Threads, ReadAhead::Way::Ring, ReadAhead::Way::Best),
                         [](const auto& param) { return std::string(nameOf(param.param)); });

TEST_P(ReadAheadAcross, GivesThePageOfTheScanMadeFileByFile)
{
    TempTree t;
    makeVariedTree(t);
    const Built alone = build(t.path("tree"), std::nullopt);
    for (const std::size_t files : {std::size_t{64}, std::size_t{7}, std::size_t{1}})
        EXPECT_EQ(build(t.path("tree"), limits(ReadAhead::Limits{files})).lines, alone.lines) << files;
    ReadAhead::Limits oneTitleAhead;
    oneTitleAhead.titlesAhead = 1;
    EXPECT_EQ(build(t.path("tree"), limits(oneTitleAhead)).lines, alone.lines);
    // The first pass's folders held for the readers: none (every folder is
    // listed again to cross into it), the first ones, or all.
    for (const std::size_t names : {std::size_t{0}, std::size_t{70}, std::size_t{1} << 20}) {
        ReadAhead::Limits held;
        held.namesAhead = names;
        EXPECT_EQ(build(t.path("tree"), limits(held)).lines, alone.lines) << names;
    }
}

TEST_P(ReadAheadAcross, TheReadersReadTheFilesOfTheFoldersTheFirstPassHasListedBeforeTheSecondBegins)
{
    if (ReadAhead(limits()).way() == ReadAhead::Way::Ring)
        GTEST_SKIP() << "the ring reads on the caller's thread, in the second pass";
    TempTree t;
    for (const char folder : std::string("abcde")) {
        for (int f = 0; f < 5; ++f)
            t.file(std::string("r/") + folder + "/" + folder + std::to_string(f), "<TITLE>t</TITLE>");
    }
    const Built alone = build(t.path("r"), std::nullopt);
    // What the seam shares lives as long as the reader that calls it.
    struct Seen {
        std::mutex mutex;
        std::condition_variable read;
        bool lastFolderRead = false;
    };
    const auto seen = std::make_shared<Seen>();
    Host host;
    bool waited = false;
    // The second pass waits, at its first step, for a reader to come to
    // the last folder's files: it never would without the first pass's
    // listings, since the second has not started a folder yet.
    host.onProgress = [&](const Progress& p) {
        if (p.pass != Progress::Pass::Writing || waited)
            return;
        waited = true;
        std::unique_lock lock(seen->mutex);
        EXPECT_TRUE(seen->read.wait_for(lock, std::chrono::minutes(1), [&] { return seen->lastFolderRead; }));
    };
    const std::thread::id caller = std::this_thread::get_id();
    const Built got = build(
        t.path("r"), limits(),
        [&](PageBuilder& b) {
            b.readAhead()->setHookForTests([seen, caller](const std::string& name) {
                if (name[0] != 'e' || std::this_thread::get_id() == caller)
                    return;
                const std::lock_guard lock(seen->mutex);
                seen->lastFolderRead = true;
                seen->read.notify_all();
            });
        },
        host);
    EXPECT_TRUE(waited);
    EXPECT_EQ(got.lines, alone.lines);
    EXPECT_EQ(got.failure, "");
}

TEST_P(ReadAheadAcross, AFilterChangedBetweenDirectoriesListsWhatTheNewFilterLists)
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
        const Built expected = build(alone.path("r"), std::nullopt, {}, {}, {}, narrow(aloneCalls));
        // What the seam shares lives as long as the reader that calls it.
        const auto readTxtAhead = std::make_shared<std::atomic<bool>>(false);
        const Built got = build(
            ahead.path("r"), limits(),
            [&](PageBuilder& b) {
                b.readAhead()->setHookForTests([readTxtAhead](const std::string& name) {
                    if (name.ends_with(".txt") && name != "top.txt")
                        *readTxtAhead = true;
                });
            },
            {}, {}, narrow(aheadCalls));
        EXPECT_EQ(std::count_if(expected.lines.begin(), expected.lines.end(),
                                [](const std::string& l) { return l.find(".txt") != std::string::npos; }),
                  at == 6 ? 1 : 0)
            << at;
        // After the first directory, the change came before the second pass
        // listed a subfolder, so any of their .txt files met was read ahead,
        // across folders: by the ring at once; by threads in the first pass, or
        // as soon as the first folder left them nothing.
        if (GetParam() == ReadAhead::Way::Ring && at == 6) {
            EXPECT_TRUE(*readTxtAhead);
        }
        EXPECT_EQ(linesBelow(got, ahead.path("r")), linesBelow(expected, alone.path("r"))) << at;
        EXPECT_EQ(got.failure, "") << at;
    }
}

TEST_P(ReadAheadAcross, AFolderReplacedAfterItsFilesWereReadAheadIsReadAgain)
{
    // The queued folder r/b is replaced by another of the same name and
    // files just as its first file is read ahead: what was read in the old
    // one must not reach the page.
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
    const Built expected = build(alone.path("r"), std::nullopt, {}, {}, [&] { replace(alone); });
    // The first of b's files read ahead (by the ring, or by the one reader
    // thread) comes just after the change; once the reader comes to a
    // second one it has read the first, in the old folder, and only then
    // does the caller start b.
    // (The default is the ring where this process has one CPU.)
    const bool ring = ReadAhead(limits()).way() == ReadAhead::Way::Ring;
    // What the seam shares lives as long as the reader that calls it.
    struct Seen {
        const std::thread::id caller = std::this_thread::get_id();
        std::mutex mutex;
        std::condition_variable cameToAnother;
        int bAhead = 0;
        int replaced = 0;
        std::function<void()> replace;
    };
    const auto seen = std::make_shared<Seen>();
    seen->replace = [&] { replace(ahead); };
    std::map<char, int> listings;
    const Built got = build(
        ahead.path("r"), limits(ReadAhead::Limits{64, 1 << 20, 1}),
        [&](PageBuilder& b) {
            b.readAhead()->setHookForTests([seen, ring](const std::string& name) {
                const std::lock_guard lock(seen->mutex);
                if (name[0] != 'b' || (!ring && std::this_thread::get_id() == seen->caller))
                    return;
                if (++seen->bAhead == 1 && seen->replaced++ == 0)
                    seen->replace();
                seen->cameToAnother.notify_all();
            });
        },
        {}, {},
        [&](FilePane& files) {
            // Between a's lines and b's, in the second pass.
            if (ring || files.entries().empty() || ++listings[files.entries().front()[0]] != 2 ||
                files.entries().front()[0] != 'a')
                return;
            std::unique_lock lock(seen->mutex);
            EXPECT_TRUE(seen->cameToAnother.wait_for(lock, std::chrono::minutes(1), [&] { return seen->bAhead >= 2; }));
        });
    EXPECT_EQ(seen->replaced, 1);
    EXPECT_EQ(linesBelow(got, ahead.path("r")), linesBelow(expected, alone.path("r")));
    ASSERT_FALSE(got.lines.empty());
    EXPECT_EQ(std::count_if(got.lines.begin(), got.lines.end(),
                            [](const std::string& l) { return l.find("old") != std::string::npos; }),
              0);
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
