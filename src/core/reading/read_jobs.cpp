#include "core/reading/read_jobs.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <new>
#include <string_view>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

namespace ondrilo::core {
namespace {

// Files a reader takes at once in a folder ahead of the one in hand: one
// lock for several, where the caller will not come for a while (one a
// file made every reader wait for the lock). Each reader opens the folder
// it reads in, so a batch as big as most folders means one open of each:
// with 8, several readers shared the folders of 25 files of the 50,000-file
// tree, three opens a folder, and the read-ahead took a tenth more CPU time.
constexpr std::size_t kBatch = 32;

// ThreadSanitizer follows descriptors by their numbers, process-wide: the
// same number in two readers' own tables would look like a race. Built with
// it, the readers read in the process's table, as where the kernel refuses.
#if defined(__SANITIZE_THREAD__)
constexpr bool kOwnTables = false;
#else
constexpr bool kOwnTables = true;
#endif

// Standard input, output and error as the program was started with them (a
// bit each), looked at before main, when no folder can have taken a free
// number among them: a reader keeps those.
const unsigned kStandardStreams = [] {
    unsigned open = 0;
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            open |= 1u << fd;
    }
    return open;
}();

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// A reader's own descriptor of a job's folder: none where the path leads
// elsewhere by now (the folder was replaced, or a link changed), so that
// nothing is opened in a place the sweep has not looked at.
FileDescriptor openFolder(const std::string& path, const Identity& expected, int& error)
{
    FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    error = opened.valid() ? 0 : errno;
    if (opened.valid() && identityOf(opened.get()) != expected)
        return FileDescriptor();
    return opened;
}

}  // namespace

BriefLock::BriefLock()
{
    pthread_mutexattr_t kind;
    ::pthread_mutexattr_init(&kind);
    ::pthread_mutexattr_settype(&kind, PTHREAD_MUTEX_ADAPTIVE_NP);
    ::pthread_mutex_init(&mutex_, &kind);
    ::pthread_mutexattr_destroy(&kind);
}

ReaderJobs::Task ReaderJobs::nextTask()
{
    if (hand) {
        // The file the caller waits for, first.
        if (waitedFor < hand->slots.size() && hand->slots[waitedFor].state == State::Waiting)
            return {hand, waitedFor};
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
        if (job.next < job.slots.size()) {
            std::size_t count = 1;
            while (count < kBatch && job.next + count < job.slots.size() &&
                   job.slots[job.next + count].state == State::Waiting)
                ++count;
            return {ahead[firstOpen], job.next, count};
        }
    }
    return {};
}

ReaderJobs::Reader* ReaderJobs::wakeOne()
{
    if (awake >= allowed || !nextTask().job)
        return nullptr;
    for (Reader& r : readers) {
        if (r.asleep && !r.gone) {
            r.asleep = false;
            ++awake;
            return &r;
        }
    }
    return nullptr;
}

ScannedAhead ReaderJobs::release(Slot& slot)
{
    if (slot.state == State::Read && slot.result.title)
        bytesHeld -= slot.result.title->size();
    ScannedAhead result = std::move(slot.result);
    slot.result = {};
    slot.state = State::Gone;
    return result;
}

void ReaderJobs::drop(Job& job)
{
    job.dropped = true;
    resultsHeld -= job.held;
    job.held = 0;
    for (Slot& slot : job.slots)
        (void)release(slot);
}

void ReaderJobs::dropAhead(std::size_t count)
{
    for (std::size_t k = 0; k < count && !ahead.empty(); ++k) {
        namesHeld -= ahead.front()->names.size();
        drop(*ahead.front());
        ahead.pop_front();
        firstOpen -= firstOpen > 0 ? 1 : 0;
    }
}

void ReaderJobs::live(unsigned k)
{
    const bool own = takeTable();
    try {
        read(k);
    } catch (const std::bad_alloc&) {
        const std::lock_guard lock(mutex);
        stop(readers[k]);
    }
    leaveTable(own);
}

void ReaderJobs::stop(Reader& reader)
{
    if (reader.gone)
        return;
    if (!reader.asleep) {
        reader.asleep = true;
        --awake;
    }
    reader.gone = true;
    --running;
    allowed = std::min(allowed, running);
}

bool ReaderJobs::takeTable()
{
    // In a table the threads share, every open and close takes the table's
    // lock, and every call on a descriptor counts a reference to it, which
    // the threads fight over: the parallel bare read of the 50,000-file
    // tree took a tenth more time and CPU so. The kernel (Linux 5.9) copies
    // the table into the reader's own only up to the wake-up: the
    // descriptors above it are never copied, and never closed here, where
    // a close would ask a FUSE file system or a share to flush the file.
    // Kept as well: standard input, output and error, where the C library
    // and a sanitizer write what goes wrong (those the process has: where
    // it had none, the numbers may be a folder's, which goes too).
    constexpr int kStandard = 3;
    const int keep = std::max(callerWake, kStandard - 1);
    const bool own = kOwnTables && ::close_range(static_cast<unsigned>(keep) + 1, ~0U, CLOSE_RANGE_UNSHARE) == 0;
    {
        const std::lock_guard lock(mutex);
        --starting;
        if (!own)
            ++inProcessTable;
    }
    tableTaken.notify_all();
    // The few copies below the wake-up, those the process had open before
    // its read-ahead, go at once: a copy held would keep a pipe, a socket or
    // a saved file open behind its owner. (Their close asks a FUSE file
    // system or a share to flush such a file, once for each reader.)
    if (own) {
        for (int fd = 0; fd < kStandard; ++fd) {
            if (fd != callerWake && (kStandardStreams & (1u << fd)) == 0)
                (void)::close(fd);
        }
        if (callerWake > kStandard)
            (void)::close_range(kStandard, static_cast<unsigned>(callerWake) - 1, 0);
    }
    return own;
}

void ReaderJobs::leaveTable(bool own)
{
    // A table of its own goes with the thread, its copy of the wake-up too.
    if (own)
        return;
    const std::lock_guard lock(mutex);
    if (--inProcessTable == 0 && callerGone && callerWake >= 0)
        ::close(callerWake);
}

void ReaderJobs::read(unsigned k)
{
    // The folder this reader reads in, by a descriptor of its own, and the
    // job it is of; asleep, a reader holds no folder open.
    std::shared_ptr<Job> in;
    FileDescriptor folder;
    int folderError = 0;
    std::unique_lock lock(mutex);
    Reader& me = readers[k];
    for (;;) {
        me.work.wait(lock, [&] { return closing || !me.asleep; });
        if (closing)
            return;
        // Woken for work that another may have taken meanwhile: a reader
        // with nothing to do goes back to sleep, and counts as asleep.
        const Task task = nextTask();
        if (!task.job || awake > allowed) {
            me.asleep = true;
            --awake;
            if (in) {
                lock.unlock();
                folder = FileDescriptor();
                in.reset();
                lock.lock();
            }
            continue;
        }
        Job& job = *task.job;
        const bool inHand = task.job == hand;
        const bool reopen = task.job != in;
        // What may fail is made before anything is claimed: a reader short
        // of memory stops, and claims nothing it cannot read.
        std::vector<std::string> names;
        std::vector<std::optional<ScannedAhead>> results;
        std::string path;
        try {
            names.assign(job.names.begin() + static_cast<std::ptrdiff_t>(task.slot),
                         job.names.begin() + static_cast<std::ptrdiff_t>(task.slot + task.count));
            results.resize(task.count);
            if (reopen)
                path = job.path;
        } catch (const std::bad_alloc&) {
            stop(me);
            return;
        }
        // The batch is claimed, and its files begun in turn once the folder
        // is open; the caller, come to one not begun, takes it over: a
        // folder or a file that never answers (its path leads to a hung
        // share by now) holds up only itself.
        for (std::size_t i = task.slot; i < task.slot + task.count; ++i)
            job.slots[i].state = State::Claimed;
        job.next = std::max(job.next, task.slot + task.count);
        if (!inHand) {
            job.held += task.count;
            resultsHeld += task.count;
        }
        ++job.active;
        Reader* const next = wakeOne();
        const Identity identity = job.identity;
        const bool shortReadIsEnd = job.shortReadIsEnd;
        const TitleRule rule = job.rule;
        lock.unlock();
        wake(next);
        if (reopen) {
            folder = FileDescriptor();
            in = task.job;
            folder = openFolder(path, identity, folderError);
        }
        int error = folderError;
        lock.lock();
        if (closing)
            return;
        for (std::size_t i = 0; i < task.count; ++i) {
            Slot* slot = &job.slots[task.slot + i];
            if (job.dropped || closing || slot->state != State::Claimed || outOfDescriptors(error))
                continue;  // taken over by the caller, or given up
            slot->state = State::Reading;
            lock.unlock();
            try {
                if (folder.valid())
                    results[i] = readStart(*access, folder.get(), names[i], shortReadIsEnd, rule, error);
            } catch (const std::bad_alloc&) {
                // What was claimed is left to the caller, as failed.
            }
            lock.lock();
            if (closing)
                return;
            slot = &job.slots[task.slot + i];
            if (job.dropped || slot->state != State::Reading)
                continue;
            slot->state = results[i] ? State::Read : State::Failed;
            if (results[i]) {
                bytesHeld += results[i]->title ? results[i]->title->size() : 0;
                slot->result = std::move(*results[i]);
            }
            if (task.job == hand && task.slot + i == waitedFor)
                (void)::eventfd_write(callerWake, 1);
        }
        --job.active;
        // Claimed and never begun (the read-ahead gave way): left to the
        // caller.
        for (std::size_t i = task.slot; i < task.slot + task.count; ++i) {
            if (!job.dropped && job.slots[i].state == State::Claimed)
                job.slots[i].state = State::Failed;
        }
        // The process is short of descriptors: the read-ahead gives way
        // until the next folder, and the caller reads alone.
        if (outOfDescriptors(error))
            allowed = 0;
    }
}

std::shared_ptr<ReaderJobs::Job> ReaderJobs::adopt(std::size_t position, const Identity& identity, bool shortReadIsEnd,
                                                   const std::vector<std::string>& names,
                                                   std::vector<std::size_t>& slots)
{
    if (ahead.empty() || ahead.front()->position != position || !(ahead.front()->identity == identity) ||
        ahead.front()->shortReadIsEnd != shortReadIsEnd)
        return nullptr;
    // What may fail is made first; what it holds for names no longer
    // listed is given up.
    std::shared_ptr<Job> job = ahead.front();
    std::unordered_map<std::string_view, std::size_t> slotOf;
    slotOf.reserve(job->names.size());
    for (std::size_t j = 0; j < job->names.size(); ++j)
        slotOf.emplace(job->names[j], j);
    std::vector<bool> kept(job->slots.size(), false);
    std::vector<std::string> added;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto found = slotOf.find(names[i]);
        if (found != slotOf.end() && !kept[found->second]) {
            kept[found->second] = true;
            slots[i] = found->second;
        } else {
            slots[i] = job->names.size() + added.size();
            added.push_back(names[i]);
        }
    }
    job->names.reserve(job->names.size() + added.size());
    job->slots.reserve(job->slots.size() + added.size());
    namesHeld -= job->names.size();
    ahead.pop_front();
    firstOpen -= firstOpen > 0 ? 1 : 0;
    for (std::size_t j = 0; j < kept.size(); ++j) {
        if (!kept[j] && job->slots[j].state != State::Reading)
            (void)release(job->slots[j]);
    }
    for (std::string& name : added) {
        job->names.push_back(std::move(name));
        job->slots.emplace_back();
    }
    resultsHeld -= job->held;
    job->held = 0;
    return job;
}

}  // namespace ondrilo::core
