#include "core/reading/read_ahead.h"

#include "core/file_descriptor.h"
#include "core/reading/read_jobs.h"
#include "core/reading/read_ring.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace ondrilo::core {

namespace {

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

// Readers the open-file limit leaves room for beside the caller: two
// descriptors each (a folder and a file, in the process's table where a
// reader cannot have one of its own), and those the process has open now,
// with a margin for what the caller opens (its folder, the file it scans,
// the page).
unsigned readersTheLimitAllows()
{
    constexpr std::size_t kCallersOwn = 12;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMostReaders;
    std::size_t open = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds))
            ++open;
        ::closedir(fds);
    }
    const std::size_t used = open + kCallersOwn;
    return limit.rlim_cur > used
               ? static_cast<unsigned>(std::min<std::size_t>((limit.rlim_cur - used) / 2, kMostReaders))
               : 0;
}

// A folder's job for the readers, made whole before it is shared.
std::shared_ptr<ReaderJobs::Job> newJob(const std::string& path, const Identity& identity,
                                        std::vector<std::string> names, bool shortReadIsEnd, const TitleRule& rule)
{
    auto job = std::make_shared<ReaderJobs::Job>();
    job->path = path;
    job->identity = identity;
    job->slots.resize(names.size());
    job->names = std::move(names);
    job->shortReadIsEnd = shortReadIsEnd;
    job->rule = rule;
    return job;
}

}  // namespace

ReadAhead::ReadAhead(Limits limits, std::shared_ptr<FileAccess> access)
    : shared_(std::make_shared<ReaderJobs>(limits, access ? std::move(access) : std::make_shared<FileAccess>()))
{
    try {
        run_.reserve(limits.files);
    } catch (...) {
        // No destructor runs: the caller's wake-up is closed here.
        if (shared_->callerWake >= 0)
            ::close(shared_->callerWake);
        throw;
    }
    const unsigned cpus = usableCpus();
    const Way wanted = limits.way.value_or(cpus > 1 ? Way::Threads : Way::Ring);
    if (wanted == Way::Ring) {
        // Opened at the first file to read. A reader thread reads where the
        // ring may not: see start().
        way_ = Way::Ring;
        readers_ = std::min(limits.readers, 1u);
        // A way asked for is used from the first file on.
        asked_ = limits.way.has_value();
        diskMet_ = asked_;
    } else if (wanted == Way::Threads && limits.readers > 0) {
        // One fewer than the CPUs: the caller reads too.
        readers_ = std::min(limits.way ? limits.readers : std::min(limits.readers, cpus - 1), kMostReaders);
        way_ = Way::Threads;
    }
}

ReadAhead::~ReadAhead()
{
    {
        std::unique_lock lock(shared_->mutex);
        ReaderJobs& s = *shared_;
        s.closing = true;
        // Once every reader begun has taken its table, it is known who
        // closes the caller's wake-up (a reader takes it first thing).
        s.tableTaken.wait(lock, [&] { return s.starting == 0; });
        if (s.inProcessTable == 0 && s.callerWake >= 0)
            ::close(s.callerWake);
        s.callerGone = true;
    }
    for (ReaderJobs::Reader& reader : shared_->readers)
        reader.work.notify_one();
}

void ReadAhead::setWaiting(Waiting waiting)
{
    waiting_ = std::move(waiting);
    if (ring_)
        ring_->setWaiting(waiting_);
}

namespace {

// A reader needs little stack (its scan's buffers are on the heap): a
// small one of its own keeps the readers within a low address-space limit
// (ulimit -v), where the default, the stack limit (8 MiB), four times
// over, could leave the run too little.
constexpr std::size_t kReaderStack = std::size_t{512} * 1024;

struct ReaderStart {
    std::shared_ptr<ReaderJobs> shared;
    unsigned k;
};

extern "C" {
// A reader's thread, as the thread library calls it.
static void* readerThread(void* arg)
{
    const std::unique_ptr<ReaderStart> own(static_cast<ReaderStart*>(arg));
    // Named, so that top and a profile tell a reader from the calling
    // thread.
    ::pthread_setname_np(::pthread_self(), "ondrilo-reader");
    own->shared->live(own->k);
    return nullptr;
}
}

void startReader(const std::shared_ptr<ReaderJobs>& shared, unsigned k)
{
    auto* task = new ReaderStart{shared, k};
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, kReaderStack);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    const int error = ::pthread_create(&thread, &attr, readerThread, task);
    ::pthread_attr_destroy(&attr);
    if (error != 0) {
        delete task;
        throw std::system_error(error, std::generic_category());
    }
}

}  // namespace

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
    const unsigned wanted = std::min(std::exchange(readers_, 0), readersTheLimitAllows());
    // Under an address-space limit (ulimit -v) each reader's heap of its
    // own would take 64 MiB of it, reserved whether used or not, and the
    // run could have too little left: there all threads share one heap.
    if (rlimit space{}; wanted > 0 && ::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
    for (unsigned k = 0; k < wanted; ++k) {
        bool begun = false;
        try {
            shared_->readers.emplace_back();
            ++shared_->starting;
            ++shared_->running;
            begun = true;
            startReader(shared_, k);
        } catch (...) {
            // No more threads (or no memory for one): those started read.
            if (begun) {
                --shared_->starting;
                --shared_->running;
            }
            if (shared_->readers.size() > k)
                shared_->readers.pop_back();
            break;
        }
    }
}

void ReadAhead::foresee(std::size_t position, const std::string& path, Identity identity,
                        std::vector<std::string> names, bool shortReadIsEnd)
{
    if (way_ != Way::Threads || names.empty())
        return;
    // Made whole before it is shared: a failed allocation changes nothing.
    const std::shared_ptr<ReaderJobs::Job> job = newJob(path, identity, std::move(names), shortReadIsEnd, rule_);
    job->position = position;
    std::unique_lock lock(shared_->mutex);
    ReaderJobs& s = *shared_;
    if (job->names.size() > s.limits.namesAhead - s.namesHeld)
        return;
    s.ahead.push_back(job);
    s.namesHeld += job->names.size();
    if (readers_ > 0)
        startThreads();
    // Before the second pass has a folder in hand, as many may read as run.
    if (!s.hand)
        s.allowed = s.running;
    s.wakeOneAndUnlock(lock);
}

void ReadAhead::start(int folder, const std::string& path, Identity identity, const std::vector<std::string>& names,
                      bool shortReadIsEnd, unsigned inFlight, std::optional<std::size_t> position, bool leadsElsewhere)
{
    callerFolder_ = folder;
    names_ = &names;
    run_.clear();
    inMemory_.reset();
    // The ring reads only where the file system is a local disk or memory,
    // whose every read answers: the kernel's worker that waits in a read
    // of a network share or a FUSE file system that never answers holds
    // up the process's exit, and nothing can stop it. There a reader
    // thread reads, which a stop leaves behind and the process's end takes.
    const bool local = shortReadIsEnd && !leadsElsewhere;
    handLocal_ = local;
    const bool ringMay = way_ == Way::Ring && local && !rule_.html5 && !names.empty();
    // Where the files are in memory the ring only adds its looks at them:
    // until the caller's own read of a file would have waited for the disk,
    // the caller reads alone, and asks the page cache first (probing).
    // Once the ring reads, two folders in a row that it read without a
    // wait, and the caller reads alone again (see drop()).
    probing_ = ringMay && !diskMet_;
    ringShortReadIsEnd_ = shortReadIsEnd;
    ringInFlight_ = inFlight;
    ringInHand_ = ringMay && diskMet_ && startRing(0);
    if (ringInHand_)
        return;
    if (ring_)
        ring_->drop();
    // On one CPU a reader thread reads only where the ring may not.
    if ((way_ != Way::Threads && local) || (readers_ == 0 && shared_->readers.empty()))
        return;
    ReaderJobs& s = *shared_;
    // What may fail is made before anything shared changes.
    std::vector<std::size_t> order(names.size());
    std::unique_lock lock(s.mutex);
    if (s.hand)
        s.drop(*s.hand);
    s.hand.reset();
    std::size_t before = 0;
    while (position && before < s.ahead.size() && s.ahead[before]->position < *position)
        ++before;
    s.dropAhead(before);
    std::shared_ptr<ReaderJobs::Job> job =
        position ? s.adopt(*position, identity, shortReadIsEnd, names, order) : nullptr;
    if (!job) {
        // A folder foreseen here and not taken over (replaced since the
        // first pass, or on a file system that now reads otherwise) is read
        // no further.
        if (position && !s.ahead.empty() && s.ahead.front()->position == *position)
            s.dropAhead(1);
        lock.unlock();
        job = newJob(path, identity, names, shortReadIsEnd, rule_);
        for (std::size_t i = 0; i < names.size(); ++i)
            order[i] = i;
        lock.lock();
    }
    if (readers_ > 0 && !names.empty())
        startThreads();
    s.hand = std::move(job);
    s.handRemote = !local;
    s.waitedFor = kNoSlot;
    s.order = std::move(order);
    s.taken = 0;
    s.allowed = std::min(inFlight, s.running);
    s.wakeOneAndUnlock(lock);
}

bool ReadAhead::startRing(std::size_t from)
{
    if (!ring_) {
        // The first file the ring is to read opens it: a run that never
        // needs it opens none.
        ring_ = ReadRing::open(shared_->limits.files);
        if (!ring_) {
            // Without a ring nothing is read ahead on one CPU, but where
            // the ring may not read its reader thread still does.
            way_ = Way::None;
            return false;
        }
        ring_->setWaiting(waiting_);
    }
    ringWaitsAtStart_ = ring_->waits();
    ring_->start(callerFolder_, *names_, ringShortReadIsEnd_, ringInFlight_, from);
    return true;
}

void ReadAhead::probed(std::size_t index, TitleScanner::Cache cache)
{
    if (!std::exchange(probing_, false))
        return;
    if (cache == TitleScanner::Cache::Unknown && !inMemory_) {
        struct statfs fs {};
        inMemory_ = ::fstatfs(callerFolder_, &fs) == 0 && (static_cast<unsigned long>(fs.f_type) == TMPFS_MAGIC ||
                                                           static_cast<unsigned long>(fs.f_type) == RAMFS_MAGIC);
    }
    const bool waited = cache == TitleScanner::Cache::Missed || (cache == TitleScanner::Cache::Unknown && !*inMemory_);
    if (!waited) {
        probing_ = true;
        return;
    }
    // The ring reads on, in this folder and the next; a file the cache
    // missed was not read, and the ring reads it too: the caller waits for
    // it in slices, between which events run.
    diskMet_ = true;
    memoryFolders_ = 0;
    const std::size_t from = cache == TitleScanner::Cache::Missed ? index : index + 1;
    if (names_ && from < names_->size())
        ringInHand_ = startRing(from);
}

std::optional<ScannedAhead> ReadAhead::take(std::size_t index)
{
    std::optional<ScannedAhead> result = ringInHand_ ? ring_->take(index) : takeFromReaders(index);
    // Used only if the file at its turn is the one that was read.
    if (result && !stillTheFileRead(callerFolder_, (*names_)[index], *result, !handLocal_))
        result.reset();
    return result;
}

std::optional<ScannedAhead> ReadAhead::takeFromReaders(std::size_t index)
{
    if (index >= runFrom_ && index - runFrom_ < run_.size())
        return std::move(run_[index - runFrom_]);
    ReaderJobs& s = *shared_;
    std::unique_lock lock(s.mutex);
    if (!s.hand || index >= s.order.size())
        return std::nullopt;
    s.taken = std::max(s.taken, index + 1);
    const std::size_t at = s.order[index];
    // Never a second open of a file a reader is reading: the caller waits
    // for it, a slice at a time, and between the slices its host may let
    // events run or stop the command. On a network share or FUSE the
    // caller reads nothing itself, where readers can: a read there that
    // never answers would hold the window past any stop.
    const auto waitsFor = [&] {
        const ReaderJobs::State state = s.hand->slots[at].state;
        return state == ReaderJobs::State::Reading ||
               (s.handRemote && s.running > 0 && s.allowed > 0 &&
                (state == ReaderJobs::State::Waiting || state == ReaderJobs::State::Claimed));
    };
    while (waitsFor()) {
        s.waitedFor = at;
        ReaderJobs::Reader* const next = s.wakeOne();
        const std::shared_ptr<ReaderJobs::Job> hand = s.hand;
        lock.unlock();
        ReaderJobs::wake(next);
        pollfd woken{s.callerWake, POLLIN, 0};
        const int ready = ::poll(&woken, 1, kSliceMs);
        eventfd_t drained = 0;
        (void)::eventfd_read(s.callerWake, &drained);
        lock.lock();
        if (s.hand != hand)
            return std::nullopt;  // a nested command dropped it
        if (!waitsFor())
            break;
        if (ready == 0 && waiting_.between) {
            lock.unlock();
            waiting_.between();
            lock.lock();
            if (s.hand != hand)
                return std::nullopt;
        }
    }
    s.waitedFor = kNoSlot;
    // A file not begun (waiting, or claimed by a reader busy with another)
    // the caller scans itself.
    ReaderJobs::Slot& slot = s.hand->slots[at];
    const bool read = slot.state == ReaderJobs::State::Read;
    ScannedAhead result = s.release(slot);
    // The next files the readers have read are taken now too, and checked
    // each at its own turn: one lock for a run of files, not one a file.
    run_.clear();
    runFrom_ = index + 1;
    for (std::size_t i = runFrom_; i < s.order.size() && run_.size() < run_.capacity(); ++i) {
        ReaderJobs::Slot& next = s.hand->slots[s.order[i]];
        if (next.state != ReaderJobs::State::Read)
            break;
        run_.push_back(s.release(next));
    }
    s.taken = std::max(s.taken, runFrom_ + run_.size());
    s.wakeOneAndUnlock(lock);
    return read ? std::optional<ScannedAhead>(std::move(result)) : std::nullopt;
}

void ReadAhead::drop()
{
    // Two folders in a row that the ring read without waiting were in
    // memory: the caller reads alone again, and probes.
    if (ringInHand_ && !asked_) {
        memoryFolders_ = ring_->waits() == ringWaitsAtStart_ ? memoryFolders_ + 1 : 0;
        if (memoryFolders_ >= 2)
            diskMet_ = false;
    }
    if (ring_)
        ring_->drop();
    ringInHand_ = false;
    probing_ = false;
    names_ = nullptr;
    run_.clear();
    std::unique_lock lock(shared_->mutex);
    ReaderJobs& s = *shared_;
    if (s.hand)
        s.drop(*s.hand);
    s.hand.reset();
    s.order.clear();
    s.waitedFor = kNoSlot;
    // Between folders the readers go on with the folders ahead.
    s.allowed = s.running;
    s.wakeOneAndUnlock(lock);
}

void ReadAhead::endSweep()
{
    drop();
    const std::lock_guard lock(shared_->mutex);
    shared_->dropAhead(shared_->ahead.size());
}

}  // namespace ondrilo::core
