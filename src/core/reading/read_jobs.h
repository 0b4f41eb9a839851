#pragma once
// The reader threads' work: one list of folder jobs in the sweep's queue
// order (the folders its first pass listed), and the folder in hand, whose
// files the readers take from the far end of a window while the caller
// reads the near end. Internal to the read-ahead.

#include "core/file_descriptor.h"
#include "core/reading/listing.h"
#include "core/reading/read_ahead.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <vector>

namespace ondrilo::core {

inline constexpr std::size_t kNoSlot = ~std::size_t{0};

// The lock the readers and the caller share: held for a moment at a time
// by up to five threads, so one that finds it taken spins a little before
// it sleeps (glibc's adaptive mutex). With a plain mutex the caller, which
// takes it for every file, often slept on it and waited to be woken.
class BriefLock {
public:
    BriefLock();
    ~BriefLock() { ::pthread_mutex_destroy(&mutex_); }
    BriefLock(const BriefLock&) = delete;
    BriefLock& operator=(const BriefLock&) = delete;
    void lock() { ::pthread_mutex_lock(&mutex_); }
    void unlock() { ::pthread_mutex_unlock(&mutex_); }
    bool try_lock() { return ::pthread_mutex_trylock(&mutex_) == 0; }

private:
    pthread_mutex_t mutex_;
};

// Everything the readers and the caller share. The readers hold it too, so
// a reader still blocked when the read-ahead goes finds it alive when its
// read returns, sees that it is closing, and ends.
struct ReaderJobs {
    // Claimed: a reader will read it after the file it reads now, unless
    // the caller comes first.
    enum class State : unsigned char { Waiting, Claimed, Reading, Read, Failed, Gone };
    struct Slot {
        State state = State::Waiting;
        ScannedAhead result;
    };
    // A folder whose files readers may read: foreseen by the first pass, and
    // then in hand, or in hand only. Its names and slots only grow, so a
    // reader keeps its file's index while the lock is let go. Each reader
    // opens it itself, by its path, and reads in it only if it is the
    // folder the job was made for.
    struct Job {
        std::size_t position = kNoSlot;  // in the sweep's queue
        std::string path;
        Identity identity;
        std::vector<std::string> names;
        std::vector<Slot> slots;
        std::size_t next = 0;  // its next file to read, in order
        std::size_t held = 0;  // its results counted in resultsHeld
        unsigned active = 0;   // readers reading in it
        bool shortReadIsEnd = true;
        TitleRule rule;
        bool dropped = false;
    };
    struct Reader {
        std::condition_variable_any work;
        bool asleep = true;
        bool gone = false;  // stopped for want of memory: never woken again
    };
    struct Task {
        std::shared_ptr<Job> job;
        std::size_t slot = kNoSlot;
        std::size_t count = 1;  // slots from `slot` on, in a folder ahead
    };

    ReaderJobs(ReadAhead::Limits l, std::shared_ptr<FileAccess> a) : limits(l), access(std::move(a)) {}

    const ReadAhead::Limits limits;
    const std::shared_ptr<FileAccess> access;
    BriefLock mutex;
    std::deque<Reader> readers;
    unsigned running = 0;  // readers begun and not gone
    bool closing = false;
    std::deque<std::shared_ptr<Job>> ahead;  // foreseen, in queue order
    std::size_t firstOpen = 0;               // the jobs before it have nothing left to read
    std::size_t namesHeld = 0;               // of the jobs ahead
    std::size_t resultsHeld = 0;             // read, or being read, in jobs ahead
    std::size_t bytesHeld = 0;               // of the titles read and not yet taken
    std::shared_ptr<Job> hand;               // the folder in hand
    std::vector<std::size_t> order;          // the caller's file i is hand->slots[order[i]]
    std::size_t taken = 0;                   // files of the hand the caller has come to
    unsigned allowed = 0;                    // readers that may read at once
    unsigned awake = 0;
    std::size_t waitedFor = kNoSlot;  // the slot of the hand the caller waits for
    // The hand is on a network share or FUSE, or has links that may lead
    // there: readers read it all.
    bool handRemote = false;
    // The caller's wake-up, which a reader writes to when the file the
    // caller waits for is read. A reader with a descriptor table of its own
    // has its own copy, which goes with it; the process's is the caller's
    // to close when the read-ahead goes, unless readers still use it in the
    // process's table: then the last of them closes it.
    const int callerWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    unsigned starting = 0;        // readers begun that have not yet taken their table
    unsigned inProcessTable = 0;  // readers that read in the process's table
    bool callerGone = false;
    std::condition_variable_any tableTaken;

    // The farthest file not begun in the window of the folder in hand, so
    // the caller and the readers meet once; else the next file of the
    // earliest job ahead, while the results held stay within the bounds.
    Task nextTask();

    // One more reader, where there is work for it and room: marked awake
    // under the lock, and told (wake()) once the lock is let go, so that
    // it does not wake only to wait for the lock, and the lock is not held
    // through a system call.
    Reader* wakeOne();
    static void wake(Reader* reader)
    {
        if (reader)
            reader->work.notify_one();
    }
    // The two in turn, with the lock let go between them.
    void wakeOneAndUnlock(std::unique_lock<BriefLock>& lock)
    {
        Reader* const next = wakeOne();
        lock.unlock();
        wake(next);
    }

    // Gives up a slot; what it held read ahead is handed out.
    ScannedAhead release(Slot& slot);

    void drop(Job& job);

    void dropAhead(std::size_t count);

    // The folder at queue position `position` comes in hand: its job is
    // taken over for the caller's `names`, by name; `order` maps the
    // caller's files to its slots. None where no job was foreseen for it,
    // or for another folder than the one in hand now.
    std::shared_ptr<Job> adopt(std::size_t position, const Identity& identity, bool shortReadIsEnd,
                               const std::vector<std::string>& names, std::vector<std::size_t>& slots);
    // A reader short of memory stops; the others, and the caller, read on.
    void stop(Reader& reader);
    // A reader's life: it takes its descriptor table, reads, and leaves.
    void live(unsigned k);
    void read(unsigned k);
    // The calling reader opens and closes its files in a descriptor table
    // of its own, which holds of the process's descriptors only the
    // standard streams it started with and the caller's wake-up; where the
    // kernel refuses, it goes on in the process's table. Whether it has its
    // own.
    bool takeTable();
    void leaveTable(bool own);
};

}  // namespace ondrilo::core
