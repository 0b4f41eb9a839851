#pragma once
// Reads the starts of the files a command is about to scan ahead of their
// turn, so that opening and reading them is shared with other cores while
// the files are in memory, and a device that serves several reads at once
// is kept busy while they are not; the page is built, in order, on the
// calling thread, and every page is the one a file-by-file scan writes.
//
// One way is chosen at the start: with more than one CPU, reader threads
// (one fewer than the CPUs, at most Limits::readers); on one CPU, an
// io_uring ring driven by the caller, where the kernel gives one; else
// nothing is read ahead (the ring reads only on local file systems; a
// reader thread reads on the others). The readers work through folder jobs in the
// sweep's queue order: the folders its first pass listed (foresee()), then
// the folder in hand (start()), where they take the files from the far end
// of a window while the caller reads the near end. Each reader opens the
// folder of its job itself, in a descriptor table of its own where the
// kernel allows one, and holds it only while it reads there: one folder and
// one file per reader, whatever the tree.
//
// A start read ahead is used only if the file at its turn is the one that
// was read (device, inode, size, modification and change times); else, and
// for whatever a reader met, the caller scans the file itself, which alone
// decides what the page says. The caller never opens a file a reader is
// reading: it waits for it, in slices between which its host may let
// events run and stop the command.

#include "core/reading/listing.h"
#include "core/reading/read_start.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrilo::core {

class ReadRing;
struct ReaderJobs;

class ReadAhead {
public:
    enum class Way { None, Threads, Ring };
    struct Limits {
        std::size_t files = 64;          // the window in the folder in hand
        std::size_t bytes = 4 << 20;     // titles read ahead and not yet taken, in bytes
        unsigned readers = 4;            // reader threads at most; none: nothing read ahead
        std::size_t titlesAhead = 8192;  // files read ahead in folders after the one in hand
        std::size_t namesAhead = 65536;  // names of foreseen folders held
        // The way, where a test asks for one; by default the CPUs choose.
        std::optional<Way> way;
    };
    // What runs between the caller's waits for a reader, at most about
    // every 50 ms: it may let events run, and throws to stop the command.
    struct Waiting {
        std::function<void()> between;
    };

    explicit ReadAhead(Limits limits, std::shared_ptr<FileAccess> access = nullptr);
    // Returns at once, even while a reader is blocked in an open or a read
    // (a hung share, a sleeping disk): that reader ends by itself later.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    Way way() const { return way_; }
    // Whether the ring was opened: on one CPU only once a read waited.
    bool ringOpen() const { return ring_ != nullptr; }
    void setWaiting(Waiting waiting);
    // Which title the starts are read for, from the next folder on. The
    // ring reads the classic page's only: none is read ahead for another.
    void setTitleRule(TitleRule rule) { rule_ = std::move(rule); }

    // The sweep's first pass has listed the folder at queue position
    // `position` (final from then on) and these of its files will be
    // scanned: readers may read them now, where `path` still leads to
    // `identity`. Held only while the names held stay within
    // Limits::namesAhead.
    void foresee(std::size_t position, const std::string& path, Identity identity, std::vector<std::string> names,
                 bool shortReadIsEnd);
    // The folder in hand, open as `folder` at `path` and known as
    // `identity` (the readers open it themselves, and read in it only if
    // they find that folder there), and the files to scan in it, in
    // their order (`names` must outlive the next start() or drop()); in a
    // sweep, its queue position, whose foreseen job it takes over. At most
    // `inFlight` read at once (one on a spinning disk). `leadsElsewhere`:
    // some of its files are links to another file system, which may be a
    // share or FUSE: the folder is read as one there is.
    void start(int folder, const std::string& path, Identity identity, const std::vector<std::string>& names,
               bool shortReadIsEnd, unsigned inFlight, std::optional<std::size_t> position = std::nullopt,
               bool leadsElsewhere = false);
    // File `index` of the folder in hand, taken in order: its title read
    // ahead if the file is still the one read, else nothing, and the caller
    // scans it itself.
    std::optional<ScannedAhead> take(std::size_t index);
    // Whether the caller's own scan of its next file of the folder in hand
    // should ask the page cache first (on one CPU, until a read would
    // wait for the disk); such a scan stops where the cache misses.
    bool probing() const { return probing_; }
    // What that scan of file `index` told: once the cache missed, the ring
    // reads ahead, that file too, until it has read two folders in a row
    // without a wait. Where the file system cannot tell, its files count as
    // read from the disk, unless it keeps them in memory (tmpfs, ramfs).
    void probed(std::size_t index, TitleScanner::Cache cache);
    // Whether the ring reads the folder in hand.
    bool ringInHand() const { return ringInHand_; }
    // The folder in hand is done with.
    void drop();
    // The sweep has ended: nothing foreseen is kept.
    void endSweep();

private:
    void startThreads();
    std::optional<ScannedAhead> takeFromReaders(std::size_t index);
    bool startRing(std::size_t from);
    std::shared_ptr<ReaderJobs> shared_;
    std::unique_ptr<ReadRing> ring_;
    Way way_ = Way::None;
    unsigned readers_ = 0;                // threads to start at the first file they read
    bool ringInHand_ = false;             // the ring reads the folder in hand
    bool probing_ = false;                // the caller reads the folder in hand alone and probes
    bool diskMet_ = false;                // a read waited for the disk: the ring reads where it may
    bool asked_ = false;                  // the way was asked for: the ring reads from the first file on
    unsigned memoryFolders_ = 0;          // read by the ring without a wait, in a row
    std::uint64_t ringWaitsAtStart_ = 0;  // of the folder in hand
    // Whether the folder in hand's file system keeps its files in memory
    // (tmpfs, ramfs), asked once a folder where the page cache cannot say.
    std::optional<bool> inMemory_;
    bool ringShortReadIsEnd_ = true;
    unsigned ringInFlight_ = 0;
    Waiting waiting_;
    TitleRule rule_;
    // The folder in hand, as the caller holds it, and its names.
    int callerFolder_ = -1;
    bool handLocal_ = true;  // on a local disk or in memory, not a share
    const std::vector<std::string>* names_ = nullptr;
    // Starts the readers had read for the caller's next files, from
    // runFrom_ on, taken with an earlier file's under one lock.
    std::vector<ScannedAhead> run_;
    std::size_t runFrom_ = 0;
};

}  // namespace ondrilo::core
