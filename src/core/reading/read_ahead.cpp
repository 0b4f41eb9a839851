#include "core/reading/read_ahead.h"

#include "core/failure.h"
#include "core/file_descriptor.h"
#include "core/reading/read_ring.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string_view>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace ondrilo::core {

namespace {

constexpr std::size_t kNone = ~std::size_t{0};
constexpr unsigned kMostReaders = 32;
constexpr int kSliceMs = 50;  // the longest the caller waits for a reader at once

// The CPUs this process may run on (its affinity, which a user or a
// scheduler may have narrowed).
unsigned usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

}  // namespace

// Everything the readers and the caller share. The readers hold it too, so
// a reader still blocked when the read-ahead goes finds it alive when its
// read returns, sees that it is closing, and ends.
struct ReadAhead::Shared {
    enum class State : unsigned char { Waiting, Reading, Read, Failed, Gone };
    struct Slot {
        State state = State::Waiting;
        ScannedAhead result;
    };
    // A folder whose files readers may read: foreseen by the first pass, and
    // then in hand, or in hand only. Its names and slots only grow, so a
    // reader keeps its file's index while the lock is let go.
    struct Job {
        std::size_t position = kNone;  // in the sweep's queue
        std::string path;              // where it is opened, once a reader comes to it
        std::shared_ptr<FileDescriptor> folder;
        std::vector<std::string> names;
        std::vector<Slot> slots;
        std::size_t next = 0;  // its next file to read, in order
        std::size_t held = 0;  // its results counted in resultsHeld
        unsigned active = 0;   // readers reading in it
        bool shortReadIsEnd = true;
        bool dropped = false;
    };
    struct Reader {
        std::condition_variable work;
        bool asleep = true;
    };
    struct Task {
        std::shared_ptr<Job> job;
        std::size_t slot = kNone;
    };

    Shared(Limits l, std::shared_ptr<FileAccess> a) : limits(l), access(std::move(a)) {}

    const Limits limits;
    const std::shared_ptr<FileAccess> access;
    std::mutex mutex;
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
    std::size_t waitedFor = kNone;  // the slot of the hand the caller waits for
    FileDescriptor callerWake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

    // The farthest file not begun in the window of the folder in hand, so
    // the caller and the readers meet once; else the next file of the
    // earliest job ahead, while the results held stay within the bounds.
    Task nextTask()
    {
        if (hand) {
            for (std::size_t i = std::min(order.size(), taken + limits.files); i-- > taken;) {
                if (hand->slots[order[i]].state == State::Waiting)
                    return {hand, order[i]};
            }
        }
        if (resultsHeld >= limits.titlesAhead || bytesHeld >= limits.bytes)
            return {};
        for (; firstOpen < ahead.size(); ++firstOpen) {
            Job& job = *ahead[firstOpen];
            while (job.next < job.slots.size() && job.slots[job.next].state != State::Waiting)
                ++job.next;
            if (job.next < job.slots.size())
                return {ahead[firstOpen], job.next};
        }
        return {};
    }

    // One more reader, where there is work for it and room.
    void wakeOne()
    {
        if (awake >= allowed || !nextTask().job)
            return;
        for (Reader& r : readers) {
            if (r.asleep) {
                r.asleep = false;
                ++awake;
                r.work.notify_one();
                return;
            }
        }
    }

    void release(Slot& slot)
    {
        if (slot.state == State::Read && slot.result.title)
            bytesHeld -= slot.result.title->size();
        slot.result = {};
        slot.state = State::Gone;
    }

    void drop(Job& job)
    {
        job.dropped = true;
        resultsHeld -= job.held;
        job.held = 0;
        for (Slot& slot : job.slots)
            release(slot);
        job.folder.reset();
    }

    void dropAhead(std::size_t count)
    {
        for (std::size_t k = 0; k < count && !ahead.empty(); ++k) {
            namesHeld -= ahead.front()->names.size();
            drop(*ahead.front());
            ahead.pop_front();
            firstOpen -= firstOpen > 0 ? 1 : 0;
        }
    }

    void read(unsigned k)
    {
        std::unique_lock lock(mutex);
        Reader& me = readers[k];
        for (;;) {
            Task task;
            me.work.wait(lock, [&] { return closing || (!me.asleep && (task = nextTask()).job); });
            if (closing)
                return;
            Job& job = *task.job;
            const bool inHand = task.job == hand;
            job.slots[task.slot].state = State::Reading;
            job.next = std::max(job.next, task.slot + 1);
            if (!inHand) {
                ++job.held;
                ++resultsHeld;
            }
            ++job.active;
            wakeOne();
            std::shared_ptr<FileDescriptor> folder = job.folder;
            const std::string name = job.names[task.slot];
            const std::string path = folder ? std::string() : job.path;
            const bool shortReadIsEnd = job.shortReadIsEnd;
            lock.unlock();

            int error = 0;
            if (!folder) {
                folder = std::make_shared<FileDescriptor>(
                    ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
                error = folder->valid() ? 0 : errno;
            }
            std::optional<ScannedAhead> result;
            if (folder->valid())
                result = readStart(*access, folder->get(), name, shortReadIsEnd, error);

            lock.lock();
            --job.active;
            if (closing)
                return;
            Slot& slot = job.slots[task.slot];
            if (!job.dropped && slot.state == State::Reading) {
                if (!job.folder && folder->valid())
                    job.folder = folder;
                slot.state = result ? State::Read : State::Failed;
                if (result) {
                    bytesHeld += result->title ? result->title->size() : 0;
                    slot.result = std::move(*result);
                }
                if (task.job == hand && task.slot == waitedFor)
                    (void)::eventfd_write(callerWake.get(), 1);
            }
            // The process is short of descriptors: the read-ahead gives way
            // until the next folder, and the caller reads alone.
            if (outOfDescriptors(error))
                allowed = 0;
            // A folder is held open only while its files are read.
            if (job.active == 0 && job.next >= job.slots.size() && task.job != hand)
                job.folder.reset();
            if (awake > allowed || !nextTask().job) {
                me.asleep = true;
                --awake;
            }
        }
    }
};

ReadAhead::ReadAhead(Limits limits, std::shared_ptr<FileAccess> access)
    : shared_(std::make_shared<Shared>(limits, access ? std::move(access) : std::make_shared<FileAccess>()))
{
    const unsigned cpus = usableCpus();
    const Way wanted = limits.way.value_or(cpus > 1 ? Way::Threads : Way::Ring);
    if (wanted == Way::Ring) {
        // Opened at the first file to read. A reader thread reads where the
        // ring may not: see start().
        way_ = Way::Ring;
        readers_ = std::min(limits.readers, 1u);
    } else if (wanted == Way::Threads && limits.readers > 0) {
        // One fewer than the CPUs: the caller reads too.
        readers_ = std::min(limits.way ? limits.readers : std::min(limits.readers, cpus - 1), kMostReaders);
        way_ = Way::Threads;
    }
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
        for (const std::shared_ptr<Shared::Job>& job : shared_->ahead)
            job->folder.reset();
        if (shared_->hand)
            shared_->hand->folder.reset();
    }
    for (Shared::Reader& reader : shared_->readers)
        reader.work.notify_one();
}

void ReadAhead::setWaiting(Waiting waiting)
{
    waiting_ = std::move(waiting);
    if (ring_)
        ring_->setWaiting(waiting_);
}

void ReadAhead::startThreads()
{
    // The first file to read starts them: a run with nothing to read
    // starts no thread. A process that may start no more still builds its
    // pages: the caller then scans every file itself. They take no signal:
    // a stop's handler runs on the calling thread, whose waits it ends.
    struct NoSignals {
        sigset_t before;
        NoSignals()
        {
            sigset_t all;
            sigfillset(&all);
            ::pthread_sigmask(SIG_SETMASK, &all, &before);
        }
        ~NoSignals() { ::pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    } noSignals;
    for (unsigned k = 0; k < readers_; ++k) {
        try {
            shared_->readers.emplace_back();
            std::thread([shared = shared_, k] { shared->read(k); }).detach();
        } catch (const std::system_error&) {
            shared_->readers.pop_back();
            break;
        }
    }
    readers_ = 0;
}

void ReadAhead::foresee(std::size_t position, const std::string& path, std::vector<std::string> names,
                        bool shortReadIsEnd)
{
    if (way_ != Way::Threads || names.empty())
        return;
    // Made whole before it is shared: a failed allocation changes nothing.
    auto job = std::make_shared<Shared::Job>();
    job->position = position;
    job->path = path;
    job->slots.resize(names.size());
    job->names = std::move(names);
    job->shortReadIsEnd = shortReadIsEnd;
    const std::lock_guard lock(shared_->mutex);
    Shared& s = *shared_;
    if (job->names.size() > s.limits.namesAhead - s.namesHeld)
        return;
    s.ahead.push_back(job);
    s.namesHeld += job->names.size();
    if (readers_ > 0)
        startThreads();
    // Before the second pass has a folder in hand, as many may read as run.
    if (!s.hand)
        s.allowed = static_cast<unsigned>(s.readers.size());
    s.wakeOne();
}

void ReadAhead::start(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight,
                      std::optional<std::size_t> position)
{
    callerFolder_ = folder;
    names_ = &names;
    // The ring reads only where the file system is a local disk or memory,
    // whose every read answers: the kernel's worker that waits in a read
    // of a network share or a FUSE file system that never answers holds
    // up the process's exit, and nothing can stop it. There a reader
    // thread reads, which a stop leaves behind and the process's end takes.
    ringInHand_ = way_ == Way::Ring && shortReadIsEnd && !names.empty();
    if (ringInHand_ && !ring_) {
        // The first file to read opens the ring: a run with nothing to read
        // opens none.
        ring_ = ReadRing::open(shared_->limits.files);
        if (ring_)
            ring_->setWaiting(waiting_);
        else
            way_ = Way::None;
        ringInHand_ = ring_ != nullptr;
    }
    if (ringInHand_) {
        ring_->start(folder, names, shortReadIsEnd, inFlight);
        return;
    }
    if (ring_)
        ring_->drop();
    if (readers_ == 0 && shared_->readers.empty())
        return;
    Shared& s = *shared_;
    // What may fail is made before anything shared changes.
    auto own = std::make_shared<FileDescriptor>(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    std::vector<std::size_t> order(names.size());
    std::vector<std::string> added;
    std::vector<bool> kept;
    std::unique_lock lock(s.mutex);
    if (s.hand)
        s.drop(*s.hand);
    s.hand.reset();
    std::size_t before = 0;
    while (position && before < s.ahead.size() && s.ahead[before]->position < *position)
        ++before;
    s.dropAhead(before);
    std::shared_ptr<Shared::Job> job;
    if (position && !s.ahead.empty() && s.ahead.front()->position == *position &&
        s.ahead.front()->shortReadIsEnd == shortReadIsEnd) {
        // The folder's job is taken over for the files listed now, by name;
        // what it holds for names no longer listed is given up.
        job = s.ahead.front();
        std::unordered_map<std::string_view, std::size_t> slotOf;
        slotOf.reserve(job->names.size());
        for (std::size_t j = 0; j < job->names.size(); ++j)
            slotOf.emplace(job->names[j], j);
        kept.assign(job->slots.size(), false);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto found = slotOf.find(names[i]);
            if (found != slotOf.end() && !kept[found->second]) {
                kept[found->second] = true;
                order[i] = found->second;
            } else {
                order[i] = job->names.size() + added.size();
                added.push_back(names[i]);
            }
        }
        job->names.reserve(job->names.size() + added.size());
        job->slots.reserve(job->slots.size() + added.size());
        s.namesHeld -= job->names.size();
        s.ahead.pop_front();
        s.firstOpen -= s.firstOpen > 0 ? 1 : 0;
        for (std::size_t j = 0; j < kept.size(); ++j) {
            if (!kept[j] && job->slots[j].state != Shared::State::Reading)
                s.release(job->slots[j]);
        }
        for (std::string& name : added) {
            job->names.push_back(std::move(name));
            job->slots.emplace_back();
        }
        s.resultsHeld -= job->held;
        job->held = 0;
        if (!job->folder)
            job->folder = std::move(own);
    } else {
        job = std::make_shared<Shared::Job>();
        lock.unlock();
        job->names = names;
        job->slots.resize(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            order[i] = i;
        job->folder = std::move(own);
        job->shortReadIsEnd = shortReadIsEnd;
        lock.lock();
    }
    if (readers_ > 0 && !names.empty())
        startThreads();
    s.hand = std::move(job);
    s.order = std::move(order);
    s.taken = 0;
    s.allowed = std::min(inFlight, static_cast<unsigned>(s.readers.size()));
    s.wakeOne();
}

std::optional<ScannedAhead> ReadAhead::take(std::size_t index)
{
    std::optional<ScannedAhead> result = ringInHand_ ? ring_->take(index) : takeFromReaders(index);
    // Used only if the file at its turn is the one that was read.
    if (result && !stillTheFileRead(callerFolder_, (*names_)[index], result->facts))
        result.reset();
    return result;
}

std::optional<ScannedAhead> ReadAhead::takeFromReaders(std::size_t index)
{
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    if (!s.hand || index >= s.order.size())
        return std::nullopt;
    s.taken = std::max(s.taken, index + 1);
    const std::size_t at = s.order[index];
    // Never a second open of a file a reader is reading: the caller waits
    // for it, a slice at a time, and between the slices its host may let
    // events run or stop the command.
    while (s.hand->slots[at].state == Shared::State::Reading) {
        s.waitedFor = at;
        const std::shared_ptr<Shared::Job> hand = s.hand;
        lock.unlock();
        pollfd fds[] = {{s.callerWake.get(), POLLIN, 0}, {waiting_.stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, kSliceMs);
        eventfd_t drained = 0;
        (void)::eventfd_read(s.callerWake.get(), &drained);
        lock.lock();
        if (s.hand != hand)
            return std::nullopt;  // a nested command dropped it
        if (s.hand->slots[at].state != Shared::State::Reading)
            break;
        if ((ready == 0 || fds[1].revents != 0) && waiting_.between) {
            lock.unlock();
            waiting_.between();
            lock.lock();
            if (s.hand != hand)
                return std::nullopt;
        }
    }
    s.waitedFor = kNone;
    Shared::Slot& slot = s.hand->slots[at];
    std::optional<ScannedAhead> result;
    if (slot.state == Shared::State::Read)
        result = std::move(slot.result);
    s.release(slot);
    s.wakeOne();
    return result;
}

void ReadAhead::drop()
{
    if (ring_)
        ring_->drop();
    ringInHand_ = false;
    const std::lock_guard lock(shared_->mutex);
    Shared& s = *shared_;
    if (s.hand)
        s.drop(*s.hand);
    s.hand.reset();
    s.order.clear();
    // Between folders the readers go on with the folders ahead.
    s.allowed = static_cast<unsigned>(s.readers.size());
    s.wakeOne();
}

void ReadAhead::endSweep()
{
    drop();
    const std::lock_guard lock(shared_->mutex);
    shared_->dropAhead(shared_->ahead.size());
}

}  // namespace ondrilo::core
