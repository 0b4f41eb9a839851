#include "core/reading/read_jobs.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string_view>
#include <sys/eventfd.h>
#include <unordered_map>

namespace ondrilo::core {
namespace {

// Files a reader takes at once in a folder ahead of the one in hand: one
// lock for several, where the caller will not come for a while (one a
// file made every reader wait for the lock).
constexpr std::size_t kBatch = 8;

bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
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

void ReaderJobs::wakeOne()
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
    job.folder.reset();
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

void ReaderJobs::read(unsigned k)
{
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
            continue;
        }
        Job& job = *task.job;
        const bool inHand = task.job == hand;
        // What may fail is made before anything is claimed: a reader short
        // of memory stops, and claims nothing it cannot read.
        std::vector<std::string> names;
        std::vector<std::optional<ScannedAhead>> results;
        std::string path;
        try {
            names.assign(job.names.begin() + static_cast<std::ptrdiff_t>(task.slot),
                         job.names.begin() + static_cast<std::ptrdiff_t>(task.slot + task.count));
            results.resize(task.count);
            path = job.folder ? std::string() : job.path;
        } catch (const std::bad_alloc&) {
            me.asleep = true;
            --awake;
            return;
        }
        // The batch's first file is read now; the others are claimed and
        // begun in turn, and the caller, come to one not begun, takes it
        // over: a file that never answers holds up only itself.
        job.slots[task.slot].state = State::Reading;
        for (std::size_t i = task.slot + 1; i < task.slot + task.count; ++i)
            job.slots[i].state = State::Claimed;
        job.next = std::max(job.next, task.slot + task.count);
        if (!inHand) {
            job.held += task.count;
            resultsHeld += task.count;
        }
        ++job.active;
        wakeOne();
        std::shared_ptr<FileDescriptor> folder = job.folder;
        const bool shortReadIsEnd = job.shortReadIsEnd;
        const TitleRule rule = job.rule;
        int error = 0;
        for (std::size_t i = 0; i < task.count; ++i) {
            Slot* slot = &job.slots[task.slot + i];
            if (i > 0) {
                if (job.dropped || closing || slot->state != State::Claimed || outOfDescriptors(error))
                    continue;  // taken over by the caller, or given up
                slot->state = State::Reading;
            }
            lock.unlock();
            try {
                if (!folder) {
                    FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
                    error = opened.valid() ? 0 : errno;
                    folder = std::make_shared<FileDescriptor>(std::move(opened));
                }
                if (folder->valid())
                    results[i] = readStart(*access, folder->get(), names[i], shortReadIsEnd, rule, error);
            } catch (const std::bad_alloc&) {
                // What was claimed is left to the caller, as failed.
            }
            lock.lock();
            if (closing)
                return;
            slot = &job.slots[task.slot + i];
            if (!job.folder && folder && folder->valid() && !job.dropped)
                job.folder = folder;
            if (job.dropped || slot->state != State::Reading)
                continue;
            slot->state = results[i] ? State::Read : State::Failed;
            if (results[i]) {
                bytesHeld += results[i]->title ? results[i]->title->size() : 0;
                slot->result = std::move(*results[i]);
            }
            if (task.job == hand && task.slot + i == waitedFor)
                (void)::eventfd_write(callerWake.get(), 1);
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
        // A folder is held open only while its files are read.
        if (job.active == 0 && job.next >= job.slots.size() && task.job != hand)
            job.folder.reset();
    }
}

std::shared_ptr<ReaderJobs::Job> ReaderJobs::adopt(std::size_t position, bool shortReadIsEnd,
                                                   const std::vector<std::string>& names,
                                                   std::vector<std::size_t>& slots)
{
    if (ahead.empty() || ahead.front()->position != position || ahead.front()->shortReadIsEnd != shortReadIsEnd)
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
