#pragma once
// The reader threads' work: one list of folder jobs in the sweep's queue
// order (the folders its first pass listed), and the folder in hand, whose
// files the readers take from the far end of a window while the caller
// reads the near end. Internal to the read-ahead.

#include "core/file_descriptor.h"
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
    // reader keeps its file's index while the lock is let go.
    struct Job {
        std::size_t position = kNoSlot;  // in the sweep's queue
        std::string path;                // where it is opened, once a reader comes to it
        std::shared_ptr<FileDescriptor> folder;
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
    FileDescriptor callerWake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

    // The farthest file not begun in the window of the folder in hand, so
    // the caller and the readers meet once; else the next file of the
    // earliest job ahead, while the results held stay within the bounds.
    Task nextTask();

    // One more reader, where there is work for it and room.
    void wakeOne();

    // Gives up a slot; what it held read ahead is handed out.
    ScannedAhead release(Slot& slot);

    void drop(Job& job);

    void dropAhead(std::size_t count);

    // The folder at queue position `position` comes in hand: its job is
    // taken over for the caller's `names`, by name; `order` maps the
    // caller's files to its slots. None where no job was foreseen for it.
    std::shared_ptr<Job> adopt(std::size_t position, bool shortReadIsEnd, const std::vector<std::string>& names,
                               std::vector<std::size_t>& slots);
    // A reader's life.
    void read(unsigned k);
};

}  // namespace ondrilo::core
