#pragma once
// Reads the starts of the files a command is about to scan ahead of their
// turn, so that the work of opening and reading them is shared with another
// core while the files are in memory, and a device that serves several
// reads at once (an SSD, a network share) is kept busy while they are not;
// the page is built, in order, on the calling thread. Two ways: a few
// reader threads that take the files from the far end of the window while
// the caller reads the near end itself, and an io_uring ring driven by the
// caller that keeps up to 64 opens and reads in flight. By default both:
// the threads while the files come from memory, the ring once a reader
// finds one that must come from the device (measured, see bench/run).
// Only the first read of each file is made ahead; the scan
// of that file goes on from there on the calling thread, on the descriptor
// the reader opened, so no second open can see another version of it.
//
// What a reader meets is never reported from there: a file whose start
// could not be read ahead (or was not read yet at its turn) is scanned by
// the caller itself, which alone decides the message.

#include "core/reading/read_ring.h"
#include "core/reading/title_scan.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrilo::core {

class ReadAhead {
public:
    enum class Way {
        // Folder by folder, as the last one came: from memory, the threads,
        // one fewer than the CPUs the process may use (the caller reads
        // too); from the device (readers found the starts of two of its
        // files missing from memory, or the ring had to wait), the ring,
        // where the kernel gives one. The ring alone where the process has
        // one CPU. Without a ring the threads, all of them in a folder found
        // to come from the device.
        Best,
        Threads,  // reader threads
        Ring,     // the ring, or nothing read ahead where there is none
    };
    struct Limits {
        std::size_t files = 64;       // starts read and not yet taken, at most
        std::size_t bytes = 4 << 20;  // their bytes, at most
        unsigned readers = 4;         // threads; none: the caller reads every file itself
        Way way = Way::Best;
        // Files the threads may read and scan in a sweep's next folders
        // ahead of their turn, at most: each then holds only its title.
        std::size_t titlesAhead = 8192;
        // Names of the folders a sweep's first pass listed that are held
        // for the threads to read (see foresee()), at most.
        std::size_t namesAhead = 65536;
        // How often the device must make the caller wait before the ring's
        // window crosses into a sweep's next directories (each then listed
        // once more): files in memory never make it wait.
        unsigned waitsBeforeCrossing = 8;
    };
    explicit ReadAhead(Limits limits);
    // The way the next start() reads: Ring or Threads.
    Way way() const;
    // Returns at once, even while a reader is blocked in an open or a read
    // (a hung share, a sleeping disk): that reader ends by itself later.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The files of the folder open as `folder`, in the order they will be
    // taken (`names` must outlive the next start() or drop()); what was
    // pending before is dropped. The folder is kept open
    // (a duplicate) for as long as a reader needs it. At most `inFlight`
    // readers read at once (fewer than the limit on a spinning disk, whose
    // seeks cost more than reads in flight gain).
    // Within a sweep the ring's window may cross into the directories queued
    // next, once the device has made the caller wait.
    void start(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight = ~0u,
               const SweepAhead* sweep = nullptr);
    // How many may read at once for the last start(); also asked by a
    // test's seam on a reader thread.
    unsigned inFlight() const;
    // The start of file `index` of the last start(), taken in order: the
    // file's start if it was read ahead, or nothing, and the caller scans it
    // itself. A reader thread still reading it is overtaken, never waited
    // for; the ring is waited for only as the caller's own read would be.
    // What a start borrows (a ring's buffer) stays valid until the next
    // take(), start() or drop().
    std::optional<FileStart> take(std::size_t index);
    // Forgets the files of the last start(): readers finish what they are
    // reading and drop it. What was read ahead for a sweep's next
    // directories is kept until dropAll(), at the sweep's end.
    void drop();
    void dropAll();

    // A sweep begins: what its first pass lists may be foreseen.
    void beginSweep();
    // The sweep's first pass has listed the folder at queue position
    // `position` (final from then on: the pass only queues behind it), what
    // it was (device and inode) and the names the pane listed: the readers
    // may read them while the pass lists on, and in the second pass each
    // is taken over by name as the crossing's are. Folders are kept while
    // the names held stay within Limits::namesAhead; after the first that
    // would not, and after anything dropped them, none until the next sweep.
    void foresee(std::size_t position, const std::string& path, dev_t device, ino_t inode,
                 const std::vector<std::string>& names, bool shortReadIsEnd);

    // A test's seam: runs just before a file's start is read, by a reader or
    // by the caller that scans the file itself, once per file either way.
    using Hook = std::function<void(const std::string& name)>;
    void setHookForTests(Hook hook);
    // Runs the hook, for the caller's own scan of file `index`.
    void beforeOwnScan(std::size_t index);
    // A test's seam: what a reader that looks whether a file's start was in
    // memory finds, in place of what the kernel says.
    using InMemoryHook = std::function<bool(const std::string& name)>;
    void setInMemoryForTests(InMemoryHook hook);

private:
    bool ringNext() const;
    void startThreads(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight,
                      const SweepAhead* sweep, bool keepAhead);

    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<ReadRing> ring_;
    bool threads_ = false;  // reader threads run
    // The last start() went to the ring; atomic for inFlight() on a reader.
    std::atomic<bool> ringNow_ = false;
};

}  // namespace ondrilo::core
