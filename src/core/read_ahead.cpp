#include "core/read_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>

namespace ondrilo::core {

// Everything the readers and the caller share. The readers hold it too, so
// a reader still blocked when the read-ahead goes finds it alive when its
// read returns, sees that it is closing, and ends.
struct ReadAhead::Shared {
    enum class State { Waiting, Reading, Read, Failed, Taken };
    struct Slot {
        State state = State::Waiting;
        bool readerCame = false;  // a reader began it (and runs the seam)
        bool seamRun = false;     // the seam has run for it
        FileStart start;
    };

    explicit Shared(Limits l) : limits(l) {}

    const Limits limits;
    std::mutex mutex;
    std::condition_variable work;      // a file to read, or closing
    unsigned idle = 0;                 // readers waiting for work
    std::condition_variable seamDone;  // only a test's seam is ever waited for
    bool closing = false;
    std::uint64_t generation = 0;
    std::shared_ptr<FileDescriptor> folder;
    bool shortReadIsEnd = true;
    std::vector<std::string> names;
    std::vector<Slot> slots;
    std::size_t next = 0;   // the next file a reader may read
    std::size_t taken = 0;  // files the caller has come to
    std::size_t held = 0;   // bytes read and not yet taken
    unsigned allowed = 0;   // readers that may read at once
    unsigned active = 0;    // readers reading now
    Hook hook;

    bool roomToRead() const
    {
        return next < names.size() && next < taken + limits.files && held < limits.bytes && active < allowed;
    }

    void read()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            work.wait(lock, [this] { return closing || roomToRead(); });
            --idle;
            if (closing)
                return;
            // Never behind the caller: what it came to, it reads itself.
            next = std::max(next, taken);
            if (!roomToRead())
                continue;
            const std::size_t index = next++;
            if (slots[index].state != State::Waiting)
                continue;  // the caller came to it first
            slots[index].state = State::Reading;
            slots[index].readerCame = true;
            ++active;
            const std::uint64_t mine = generation;
            const std::shared_ptr<FileDescriptor> dir = folder;
            const std::string name = names[index];
            const bool shortEnds = shortReadIsEnd;
            const Hook before = hook;
            lock.unlock();

            if (before) {
                before(name);
                const std::lock_guard seam(mutex);
                if (mine == generation && !closing)
                    slots[index].seamRun = true;
                seamDone.notify_all();
            }
            FileStart start;
            const bool ok = TitleScanner::readStart(dir->get(), name.c_str(), shortEnds, start);

            lock.lock();
            --active;
            work.notify_one();  // another reader may start
            if (closing)
                return;
            if (mine != generation)
                continue;  // dropped while it was read: the descriptor closes here
            Slot& slot = slots[index];
            if (slot.state != State::Reading)
                continue;  // the caller came to it while it was read, and read it itself
            slot.state = ok ? State::Read : State::Failed;
            if (ok) {
                held += start.bytes.size();
                slot.start = std::move(start);
            }
        }
    }
};

ReadAhead::ReadAhead(Limits limits) : shared_(std::make_shared<Shared>(limits))
{
    if (limits.way != Way::Threads) {
        ring_ = ReadRing::open(
            std::min(limits.files, std::max<std::size_t>(1, limits.bytes / TitleScanner::firstReadSize())),
            limits.waitsBeforeCrossing);
        if (ring_ || limits.way == Way::Ring)
            return;
    }
    // A process that may start no more threads still builds its pages: the
    // caller then scans every file itself, as with no readers at all.
    try {
        for (unsigned i = 0; i < limits.readers; ++i)
            std::thread([shared = shared_] { shared->read(); }).detach();
    } catch (const std::system_error&) {
    }
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
        shared_->slots.clear();
        shared_->folder.reset();
    }
    shared_->work.notify_all();
    shared_->seamDone.notify_all();
}

ReadAhead::Way ReadAhead::way() const
{
    return ring_ ? Way::Ring : Way::Threads;
}

void ReadAhead::start(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight,
                      const SweepAhead* sweep)
{
    if (ring_) {
        ring_->start(folder, names, shortReadIsEnd, inFlight, sweep);
        return;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        Shared& s = *shared_;
        ++s.generation;
        s.folder = std::make_shared<FileDescriptor>(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        s.shortReadIsEnd = shortReadIsEnd;
        s.names = names;
        s.slots.clear();
        s.slots.resize(names.size());
        s.next = s.taken = s.held = 0;
        s.allowed = std::min(inFlight, s.limits.readers);
        // Without its own descriptor of the folder (too many files open, say)
        // no reader may start: the caller scans every file itself.
        if (!s.folder->valid())
            s.next = names.size();
    }
    if (!names.empty())
        shared_->work.notify_all();
}

std::optional<FileStart> ReadAhead::take(std::size_t index)
{
    if (ring_)
        return ring_->take(index);
    std::unique_lock lock(shared_->mutex);
    Shared& s = *shared_;
    if (index >= s.slots.size())
        return std::nullopt;
    s.taken = std::max(s.taken, index + 1);
    Shared::Slot& slot = s.slots[index];
    // A test's seam changes the file before it is read: the caller's own
    // read must come after it, whoever runs it.
    if (s.hook && slot.readerCame)
        s.seamDone.wait(lock, [&] { return slot.seamRun || s.closing; });
    // Never a wait otherwise: a file a reader has not finished is read by
    // the caller itself, and the reader's work is dropped when it ends.
    std::optional<FileStart> start;
    if (slot.state == Shared::State::Read) {
        s.held -= slot.start.bytes.size();
        start = std::move(slot.start);
    }
    slot.state = Shared::State::Taken;
    const bool wake = s.idle > 0 && s.roomToRead();
    lock.unlock();
    if (wake)
        s.work.notify_one();  // room for the next one
    return start;
}

unsigned ReadAhead::inFlight() const
{
    if (ring_)
        return ring_->inFlight();
    const std::lock_guard lock(shared_->mutex);
    return shared_->allowed;
}

void ReadAhead::drop()
{
    if (ring_) {
        ring_->drop();
        return;
    }
    start(-1, {}, true);
}

void ReadAhead::dropAll()
{
    if (ring_) {
        ring_->dropAll();
        return;
    }
    drop();
}

void ReadAhead::setHookForTests(Hook hook)
{
    if (ring_)
        ring_->setHook(hook);
    const std::lock_guard lock(shared_->mutex);
    shared_->hook = std::move(hook);
}

void ReadAhead::beforeOwnScan(std::size_t index)
{
    if (ring_) {
        ring_->beforeOwnScan(index);
        return;
    }
    Hook hook;
    std::string name;
    {
        const std::lock_guard lock(shared_->mutex);
        if (!shared_->hook || index >= shared_->slots.size() || shared_->slots[index].readerCame)
            return;
        hook = shared_->hook;
        name = shared_->names[index];
    }
    hook(name);
}

}  // namespace ondrilo::core
