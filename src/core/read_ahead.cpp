#include "core/read_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>

namespace ondrilo::core {

namespace {

constexpr std::size_t kNone = ~std::size_t{0};
constexpr unsigned kMostReaders = 32;  // each a bit where readers are woken
// Files of a folder whose starts readers look for in memory, and how many
// must have been missing there for the folder to count as the device's: a
// page the kernel holds for a moment (moving it between its lists) reads as
// missing too, now and then, where two different files at once hardly do.
constexpr unsigned kLooks = 2;

// The CPUs this process may run on (its affinity, which a user or a
// scheduler may have narrowed): on one, a reader only takes turns with the
// caller.
unsigned usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

const std::vector<std::string> kNoNames;

}  // namespace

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

    Shared(Limits l, unsigned fromMemory, bool probe) : limits(l), readersFromMemory(fromMemory), probing(probe) {}

    const Limits limits;
    // Readers that read at once while the folder's files come from memory;
    // all of them may in a folder found to come from the device.
    const unsigned readersFromMemory;
    // Whether readers look, at the first files they read in each folder,
    // if those files' starts are in memory.
    const bool probing;
    std::mutex mutex;
    // Each reader waits for work on its own, so that the one to read next
    // is the one woken: reader k reads only while k readers are not enough.
    struct Reader {
        std::condition_variable work;  // a file to read, or closing
        bool asleep = false;
    };
    std::deque<Reader> readers;        // one for each thread started
    std::condition_variable seamDone;  // only a test's seam is ever waited for
    bool closing = false;
    std::uint64_t generation = 0;  // of every start(), and every drop()
    std::uint64_t folders = 0;     // of the start()s of folders with files
    std::shared_ptr<FileDescriptor> folder;
    bool shortReadIsEnd = true;
    // The caller's names, which outlive the start() that gave them until
    // the next start() or drop(); only read under the lock, in their
    // generation.
    const std::vector<std::string>* names = &kNoNames;
    std::vector<Slot> slots;
    bool readable = false;  // readers may read the files of this start
    std::size_t taken = 0;  // files the caller has come to
    std::size_t held = 0;   // bytes read and not yet taken
    unsigned asked = 0;     // readers the caller allows at once for this start
    unsigned allowed = 0;   // readers that may read at once
    unsigned active = 0;    // readers reading now
    // Readers found files of the folder last started whose starts were not
    // in memory: the device serves this folder, and likely the next one.
    bool fromDevice = false;
    unsigned looks = 0;   // files of this folder looked for in memory
    unsigned misses = 0;  // of them, those not found there
    Hook hook;
    InMemoryHook inMemoryHook;

    unsigned allowedNow() const { return std::min(asked, fromDevice ? limits.readers : readersFromMemory); }

    // The file a reader takes next: the farthest in the window not begun
    // yet. The caller reads the nearest itself when it comes to one that is
    // not read, so the two work from the two ends of the window and meet
    // once, where one file may be read twice; readers that went in order
    // would meet the caller at every file it overtakes.
    std::size_t farthestWaiting() const
    {
        if (active >= allowed)
            return kNone;
        return farthestUnbegun();
    }
    std::size_t farthestUnbegun() const
    {
        if (!readable || held >= limits.bytes)
            return kNone;
        for (std::size_t i = std::min(slots.size(), taken + limits.files); i-- > taken;) {
            if (slots[i].state == State::Waiting)
                return i;
        }
        return kNone;
    }

    // The readers that may read and wait, if there is a file for them, as
    // bits, to be woken once the lock is let go (a reader woken under it
    // would only wait for the lock). A reader that ends a file takes the
    // next one itself: waking another would hand each file to another
    // thread, with a switch of threads each time.
    unsigned readersToWake() const
    {
        unsigned wake = 0;
        if (farthestUnbegun() == kNone)
            return wake;
        for (unsigned k = 0; k < allowed && k < readers.size(); ++k) {
            if (readers[k].asleep)
                wake |= 1u << k;
        }
        return wake;
    }
    void wake(unsigned which)
    {
        for (unsigned k = 0; which != 0; ++k, which >>= 1) {
            if (which & 1)
                readers[k].work.notify_one();
        }
    }

    void read(unsigned k)
    {
        std::unique_lock lock(mutex);
        Reader& me = readers[k];
        for (;;) {
            std::size_t index = kNone;
            me.asleep = true;
            me.work.wait(lock, [&] { return closing || (k < allowed && (index = farthestWaiting()) != kNone); });
            me.asleep = false;
            if (closing)
                return;
            slots[index].state = State::Reading;
            slots[index].readerCame = true;
            ++active;
            const std::uint64_t mine = generation;
            const std::shared_ptr<FileDescriptor> dir = folder;
            const std::string name = (*names)[index];
            const bool shortEnds = shortReadIsEnd;
            const Hook before = hook;
            const bool look = probing && !fromDevice && looks < kLooks;
            if (look)
                ++looks;
            const std::uint64_t folderLooked = folders;
            const InMemoryHook answer = look ? inMemoryHook : InMemoryHook{};
            lock.unlock();

            if (before) {
                before(name);
                const std::lock_guard seam(mutex);
                if (mine == generation && !closing)
                    slots[index].seamRun = true;
                seamDone.notify_all();
            }
            FileStart start;
            bool inMemory = true;
            const bool ok =
                TitleScanner::readStart(dir->get(), name.c_str(), shortEnds, start, look ? &inMemory : nullptr);
            if (answer)
                inMemory = answer(name);

            lock.lock();
            --active;
            // What a look found tells of its folder, also once the folder's
            // files were dropped, until the next folder starts.
            if (!inMemory && folderLooked == folders && ++misses >= kLooks && !fromDevice) {
                // The device serves these files: as many readers as are kept
                // may read the folder's rest, as many as a ring keeps the next.
                fromDevice = true;
                if (mine == generation)
                    allowed = allowedNow();
                const unsigned others = readersToWake();
                lock.unlock();
                wake(others);
                lock.lock();
            }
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

ReadAhead::ReadAhead(Limits limits)
{
    const unsigned cpus = usableCpus();
    const bool best = limits.way == Way::Best;
    shared_ = std::make_shared<Shared>(limits, best ? std::min(limits.readers, std::max(1u, cpus - 1)) : limits.readers,
                                       best);
    if (limits.way != Way::Threads) {
        ring_ = ReadRing::open(
            std::min(limits.files, std::max<std::size_t>(1, limits.bytes / TitleScanner::firstReadSize())),
            limits.waitsBeforeCrossing);
        // On one CPU a reader thread can only take turns with the caller:
        // the ring alone, which reads on the caller's thread.
        if (limits.way == Way::Ring || (ring_ && cpus < 2))
            return;
    }
    // A process that may start no more threads still builds its pages: the
    // caller then scans every file itself, as with no readers at all (or
    // the ring reads, where there is one).
    try {
        for (unsigned k = 0; k < std::min(limits.readers, kMostReaders); ++k) {
            const std::lock_guard lock(shared_->mutex);
            shared_->readers.emplace_back();
            try {
                std::thread([shared = shared_, k] { shared->read(k); }).detach();
            } catch (...) {
                shared_->readers.pop_back();
                throw;
            }
            threads_ = true;
        }
    } catch (const std::system_error&) {
    }
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
        shared_->names = &kNoNames;
        shared_->slots.clear();
        shared_->folder.reset();
    }
    for (Shared::Reader& reader : shared_->readers)
        reader.work.notify_one();
    shared_->seamDone.notify_all();
}

bool ReadAhead::ringNext() const
{
    if (!ring_)
        return false;
    if (!threads_)
        return true;
    // Where the last folder came from the device the ring keeps many reads
    // in flight; where it came from memory, the readers share the work with
    // another core. One folder's evidence decides the next one.
    if (ringNow_)
        return ring_->waited();
    const std::lock_guard lock(shared_->mutex);
    return shared_->fromDevice;
}

ReadAhead::Way ReadAhead::way() const
{
    return ringNext() ? Way::Ring : Way::Threads;
}

void ReadAhead::start(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight,
                      const SweepAhead* sweep)
{
    ringNow_ = ringNext();
    if (ringNow_) {
        startThreads(-1, kNoNames, true, 0);
        ring_->start(folder, names, shortReadIsEnd, inFlight, sweep);
        return;
    }
    startThreads(folder, names, shortReadIsEnd, inFlight);
}

void ReadAhead::startThreads(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight)
{
    unsigned wake = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        Shared& s = *shared_;
        ++s.generation;
        s.folder = std::make_shared<FileDescriptor>(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        s.shortReadIsEnd = shortReadIsEnd;
        s.names = &names;
        s.slots.clear();
        s.slots.resize(names.size());
        s.taken = s.held = 0;
        // What the last folder told is kept for the next start() to read
        // until a folder is started.
        if (!names.empty()) {
            ++s.folders;
            s.fromDevice = false;
            s.looks = s.misses = 0;
        }
        s.asked = inFlight;
        s.allowed = s.allowedNow();
        // Without its own descriptor of the folder (too many files open, say)
        // no reader may start: the caller scans every file itself.
        s.readable = s.folder->valid() && !names.empty();
        wake = s.readersToWake();
    }
    shared_->wake(wake);
}

std::optional<FileStart> ReadAhead::take(std::size_t index)
{
    if (ringNow_)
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
    const unsigned wake = s.readersToWake();
    lock.unlock();
    s.wake(wake);  // room for the next one
    return start;
}

unsigned ReadAhead::inFlight() const
{
    if (ringNow_)
        return ring_->inFlight();
    const std::lock_guard lock(shared_->mutex);
    return shared_->allowed;
}

void ReadAhead::drop()
{
    if (ringNow_) {
        ring_->drop();
        return;
    }
    startThreads(-1, kNoNames, true, 0);
}

void ReadAhead::dropAll()
{
    if (ring_)
        ring_->dropAll();
    startThreads(-1, kNoNames, true, 0);
}

void ReadAhead::setHookForTests(Hook hook)
{
    if (ring_)
        ring_->setHook(hook);
    const std::lock_guard lock(shared_->mutex);
    shared_->hook = std::move(hook);
}

void ReadAhead::setInMemoryForTests(InMemoryHook hook)
{
    const std::lock_guard lock(shared_->mutex);
    shared_->inMemoryHook = std::move(hook);
}

void ReadAhead::beforeOwnScan(std::size_t index)
{
    if (ringNow_) {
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
        name = (*shared_->names)[index];
    }
    hook(name);
}

}  // namespace ondrilo::core
