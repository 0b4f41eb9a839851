#include "core/reading/read_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace ondrilo::core {

namespace {

constexpr std::size_t kNone = ~std::size_t{0};
constexpr unsigned kMostReaders = 32;  // each a bit where readers are woken
// Files of a folder whose starts readers look for in memory, and how many
// must have been missing there for the folder to count as the device's: a
// page the kernel holds for a moment (moving it between its lists) reads as
// missing too, now and then, where two different files at once hardly do.
constexpr unsigned kLooks = 2;
// Folders of a sweep queued next whose files readers may fetch once the
// current folder has none left for them.
constexpr std::size_t kFoldersAhead = 32;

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

// A reader reads a file's start and scans it there, so that neither the
// bytes nor the open file are handed to the caller: only the title. A scan
// that fails there is left to the caller, which alone tells why.
bool readAndScan(int dirFd, const std::string& name, bool shortReadIsEnd, FileStart& start, bool* inMemory)
{
    if (!TitleScanner::readStart(dirFd, name.c_str(), shortReadIsEnd, start, inMemory))
        return false;
    try {
        std::optional<std::string> title = TitleScanner::scanStarted(start);
        start = FileStart{};
        start.scanned = true;
        start.title = std::move(title);
        return true;
    } catch (...) {
        return false;
    }
}

// The folder open once more for the readers: the same folder, but not the
// caller's open file, whose count every open in it by name would otherwise
// bump from two cores at once.
int readersOwn(int folder)
{
    if (folder < 0)
        return -1;
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return own >= 0 ? own : ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
}

// What a start read ahead holds of the bound on bytes: a reader keeps only
// the title of what it scanned.
std::size_t heldBy(const FileStart& start)
{
    return start.title ? start.title->size() : 0;
}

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

    // The window ahead across folders: the sweep's next folders, each
    // listed by a reader once the current folder has no file left for it
    // (raw, only to know what to fetch), or foreseen with the names the
    // first pass listed, and their files read in that order. When its turn
    // comes a folder's files are taken by name from what the pane lists,
    // and only if it is the same folder; the rest is given up.
    struct Folder {
        std::size_t position = 0;  // in the sweep's queue
        std::string path;
        // Foreseen: the names are the first pass's, and the reader that
        // opens the folder checks it is still what that pass listed.
        bool foreseen = false;
        std::pair<dev_t, ino_t> listedAs{};
        bool claimed = false;  // a reader lists (or opens) it, or has
        bool listed = false;
        bool dropped = false;  // its turn came, or the sweep ended
        // Its turn came: the folders count of its start, whose looks its
        // own count toward.
        std::uint64_t startedAs = 0;
        unsigned looks = 0;  // as the current folder's
        unsigned misses = 0;
        bool shortReadIsEnd = true;
        std::shared_ptr<FileDescriptor> folder;
        dev_t device = 0;
        ino_t inode = 0;
        std::vector<std::string> names;
        std::vector<Slot> slots;
        std::size_t next = 0;  // the next of its files to read
    };
    std::deque<std::shared_ptr<Folder>> ahead;
    std::size_t aheadDone = 0;                          // the folders at its front with nothing left to read
    std::size_t nextQueued = 0;                         // the queue position to add ahead next
    std::function<bool(std::string_view)> matchesMask;  // of the sweep; none: nothing ahead
    std::size_t aheadFiles = 0;                         // begun or read in folders ahead, not yet taken over or dropped
    bool foreseeing = false;                            // the running sweep's first pass may hand folders over
    std::size_t foreseenNames = 0;                      // the names of foreseen folders held ahead

    // What a reader does next.
    struct Task {
        enum class Kind { None, File, List, Ahead } kind = Kind::None;
        std::size_t index = 0;  // of the file: in the current folder, or in `in`
        std::shared_ptr<Folder> in;
    };
    Task nextTask()
    {
        if (const std::size_t i = farthestUnbegun(); i != kNone)
            return {Task::Kind::File, i, nullptr};
        if (held >= limits.bytes || aheadFiles >= limits.titlesAhead)
            return {};
        // Asked at every file: the folders at the front that have nothing
        // left to read (most of them, once the readers are far ahead) are
        // passed over once.
        while (aheadDone < ahead.size() && ahead[aheadDone]->listed &&
               ahead[aheadDone]->next >= ahead[aheadDone]->names.size())
            ++aheadDone;
        for (std::size_t i = aheadDone; i < ahead.size(); ++i) {
            const std::shared_ptr<Folder>& f = ahead[i];
            if (!f->claimed)
                return {Task::Kind::List, 0, f};
            if (f->listed && f->next < f->names.size())
                return {Task::Kind::Ahead, f->next, f};
        }
        return {};
    }

    unsigned allowedNow() const { return std::min(asked, fromDevice ? limits.readers : readersFromMemory); }

    // The file a reader takes next: the farthest in the window not begun
    // yet. The caller reads the nearest itself when it comes to one that is
    // not read, so the two work from the two ends of the window and meet
    // once, where one file may be read twice; readers that went in order
    // would meet the caller at every file it overtakes.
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
    unsigned readersToWake()
    {
        unsigned wake = 0;
        if (active >= allowed || nextTask().kind == Task::Kind::None)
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

    // A look found a start of the folder now started missing from memory:
    // after two, the device serves the folder, and as many readers as are
    // kept may read its rest, as many as a ring keeps the next.
    void missedInCurrent(std::unique_lock<std::mutex>& lock)
    {
        if (++misses < kLooks || fromDevice)
            return;
        fromDevice = true;
        if (readable)
            allowed = allowedNow();
        const unsigned others = readersToWake();
        lock.unlock();
        wake(others);
        lock.lock();
    }

    // Lists a folder ahead, or opens one foreseen; the lock is let go
    // meanwhile.
    void list(std::unique_lock<std::mutex>& lock, Folder& f)
    {
        f.claimed = true;
        ++active;
        const std::string path = f.path;
        if (f.foreseen) {
            lock.unlock();
            std::optional<RawListing> opened = openRaw(path);
            lock.lock();
            --active;
            f.listed = true;
            // Replaced since the first pass listed it: nothing is read in it.
            if (!opened || std::pair{opened->device, opened->inode} != f.listedAs || f.dropped) {
                f.next = f.names.size();
                return;
            }
            f.folder = std::make_shared<FileDescriptor>(std::move(opened->folder));
            f.device = opened->device;
            f.inode = opened->inode;
            f.slots.resize(f.names.size());
            return;
        }
        const std::function<bool(std::string_view)> wanted = matchesMask;
        lock.unlock();
        std::optional<RawListing> raw = wanted ? listRaw(path, wanted) : std::nullopt;
        lock.lock();
        --active;
        f.listed = true;
        if (!raw || f.dropped)
            return;
        f.folder = std::make_shared<FileDescriptor>(std::move(raw->folder));
        f.device = raw->device;
        f.inode = raw->inode;
        f.names = std::move(raw->names);
        f.slots.resize(f.names.size());
        f.shortReadIsEnd = shortReadIsEnd;
    }

    // Reads the start of file `index` of a folder ahead; the lock is let
    // go meanwhile.
    void readAhead(std::unique_lock<std::mutex>& lock, Folder& f, std::size_t index)
    {
        f.next = index + 1;
        Slot& slot = f.slots[index];
        slot.state = State::Reading;
        slot.readerCame = true;
        ++active;
        ++aheadFiles;
        const std::shared_ptr<FileDescriptor> dir = f.folder;
        const std::string name = f.names[index];
        const Hook before = hook;
        // Looks here tell of the folder when its turn comes.
        const bool look = probing && f.looks < kLooks;
        if (look)
            ++f.looks;
        const InMemoryHook answer = look ? inMemoryHook : InMemoryHook{};
        lock.unlock();
        if (before)
            before(name);
        // A test's seam is asked before the read, as the hook is: a reader
        // still reading when the read-ahead goes calls neither afterwards.
        const std::optional<bool> told = answer ? std::optional(answer(name)) : std::nullopt;
        FileStart start;
        bool inMemory = true;
        const bool ok = readAndScan(dir->get(), name, f.shortReadIsEnd, start, look ? &inMemory : nullptr);
        inMemory = told.value_or(inMemory);
        lock.lock();
        --active;
        slot.seamRun = true;
        if (!inMemory) {
            if (!f.dropped)
                ++f.misses;
            else if (f.startedAs == folders)
                missedInCurrent(lock);
        }
        if (f.dropped || closing) {
            --aheadFiles;
            return;  // the descriptor closes here
        }
        slot.state = ok ? State::Read : State::Failed;
        if (ok) {
            held += heldBy(start);
            slot.start = std::move(start);
        }
    }

    // Gives up what a folder ahead holds.
    void drop(Folder& f)
    {
        if (f.dropped)
            return;
        f.dropped = true;
        if (f.foreseen)
            foreseenNames -= f.names.size();
        for (Slot& slot : f.slots) {
            if (slot.state == State::Read)
                held -= heldBy(slot.start);
            if (slot.state == State::Read || slot.state == State::Failed) {
                --aheadFiles;
                slot = Slot{};
                slot.state = State::Taken;
            }
        }
    }
    void dropAhead()
    {
        for (const std::shared_ptr<Folder>& f : ahead)
            drop(*f);
        ahead.clear();
        aheadDone = 0;
        nextQueued = 0;
        matchesMask = nullptr;
        foreseeing = false;
    }

    // The folder at `position` starts: what was read ahead in it is taken
    // over for the files the pane lists of the same name, if it is the same
    // folder (what it is: `identity`); what was read ahead for the folders
    // before it is given up, and the sweep's next folders are queued.
    // Returns the readers' own descriptor of the folder, where they had one.
    std::shared_ptr<FileDescriptor> cross(const SweepAhead& sweep,
                                          const std::optional<std::pair<dev_t, ino_t>>& identity)
    {
        std::shared_ptr<FileDescriptor> opened;
        while (!ahead.empty() && ahead.front()->position <= sweep.position) {
            Folder& f = *ahead.front();
            if (f.position == sweep.position) {
                // What its files told of the device, read ahead.
                f.startedAs = folders;
                looks = f.looks;
                misses = f.misses;
                fromDevice = misses >= kLooks;
                if (identity && f.folder && std::pair{f.device, f.inode} == *identity &&
                    f.shortReadIsEnd == shortReadIsEnd) {
                    takeOver(f);
                    opened = f.folder;
                }
            }
            drop(f);
            ahead.pop_front();
            aheadDone -= aheadDone > 0 ? 1 : 0;
        }
        matchesMask = sweep.matchesMask;
        for (std::size_t p = std::max(nextQueued, sweep.position + 1); p <= sweep.position + kFoldersAhead; ++p) {
            std::optional<std::string> path = sweep.pathAt(p);
            if (!path)
                break;
            auto f = std::make_shared<Folder>();
            f->position = p;
            f->path = std::move(*path);
            ahead.push_back(std::move(f));
            nextQueued = p + 1;
        }
        return opened;
    }
    void takeOver(Folder& f)
    {
        std::unordered_map<std::string_view, std::size_t> index;
        for (std::size_t j = 0; j < f.slots.size(); ++j) {
            Slot& from = f.slots[j];
            if (from.state != State::Read)
                continue;
            if (index.empty()) {
                index.reserve(names->size());
                for (std::size_t i = 0; i < names->size(); ++i)
                    index.emplace((*names)[i], i);
            }
            const auto found = index.find(f.names[j]);
            if (found == index.end() || slots[found->second].state != State::Waiting)
                continue;
            slots[found->second] = std::move(from);
            --aheadFiles;
            from = Slot{};
            from.state = State::Taken;
        }
    }

    void read(unsigned k)
    {
        std::unique_lock lock(mutex);
        Reader& me = readers[k];
        for (;;) {
            Task task;
            me.asleep = true;
            me.work.wait(lock, [&] {
                return closing || (k < allowed && active < allowed && (task = nextTask()).kind != Task::Kind::None);
            });
            me.asleep = false;
            if (closing)
                return;
            if (task.kind == Task::Kind::List) {
                list(lock, *task.in);
                continue;
            }
            if (task.kind == Task::Kind::Ahead) {
                readAhead(lock, *task.in, task.index);
                if (closing)
                    return;
                continue;
            }
            const std::size_t index = task.index;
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
            const std::optional<bool> told = answer ? std::optional(answer(name)) : std::nullopt;
            FileStart start;
            bool inMemory = true;
            const bool ok = readAndScan(dir->get(), name, shortEnds, start, look ? &inMemory : nullptr);
            inMemory = told.value_or(inMemory);

            lock.lock();
            --active;
            // What a look found tells of its folder, also once the folder's
            // files were dropped, until the next folder starts.
            if (!inMemory && folderLooked == folders)
                missedInCurrent(lock);
            if (closing)
                return;
            if (mine != generation)
                continue;  // dropped while it was read: the descriptor closes here
            Slot& slot = slots[index];
            if (slot.state != State::Reading)
                continue;  // the caller came to it while it was read, and read it itself
            slot.state = ok ? State::Read : State::Failed;
            if (ok) {
                held += heldBy(start);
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
                // A reader that runs out of memory stops; the caller reads on.
                std::thread([shared = shared_, k] {
                    try {
                        shared->read(k);
                    } catch (...) {
                    }
                }).detach();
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
        startThreads(-1, kNoNames, true, 0, nullptr, false);
        ring_->start(folder, names, shortReadIsEnd, inFlight, sweep);
        return;
    }
    startThreads(folder, names, shortReadIsEnd, inFlight, sweep, false);
}

void ReadAhead::startThreads(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight,
                             const SweepAhead* sweep, bool keepAhead)
{
    // What the folder now started is, to take over what was read in it
    // ahead of its turn.
    std::optional<std::pair<dev_t, ino_t>> identity;
    if (struct stat st{}; sweep && ::fstat(folder, &st) == 0)
        identity = std::pair{st.st_dev, st.st_ino};
    unsigned wake = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        Shared& s = *shared_;
        ++s.generation;
        s.shortReadIsEnd = shortReadIsEnd;
        s.names = &names;
        for (const Shared::Slot& slot : s.slots) {
            if (slot.state == Shared::State::Read)
                s.held -= heldBy(slot.start);
        }
        s.slots.clear();
        s.slots.resize(names.size());
        s.taken = 0;
        // What the last folder told is kept for the next start() to read
        // until a folder is started.
        if (!names.empty()) {
            ++s.folders;
            s.fromDevice = false;
            s.looks = s.misses = 0;
        }
        // The readers read the folder through a descriptor of their own: the
        // one they opened it by to read ahead in it, or one opened here.
        std::shared_ptr<FileDescriptor> own;
        if (sweep)
            own = s.cross(*sweep, identity);
        else if (!keepAhead)
            s.dropAhead();
        s.folder = own ? std::move(own) : std::make_shared<FileDescriptor>(readersOwn(folder));
        // Between folders the readers go on with the folders ahead.
        if (!names.empty() || !keepAhead) {
            s.asked = inFlight;
            s.allowed = s.allowedNow();
        }
        // Without its own descriptor of the folder (too many files open, say)
        // no reader may start on it: the caller scans every file itself.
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
        s.held -= heldBy(slot.start);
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
    startThreads(-1, kNoNames, true, 0, nullptr, true);
}

void ReadAhead::dropAll()
{
    if (ring_)
        ring_->dropAll();
    startThreads(-1, kNoNames, true, 0, nullptr, false);
}

void ReadAhead::beginSweep()
{
    const std::lock_guard lock(shared_->mutex);
    shared_->dropAhead();
    shared_->foreseeing = threads_;
}

void ReadAhead::foresee(std::size_t position, const std::string& path, dev_t device, ino_t inode,
                        const std::vector<std::string>& names, bool shortReadIsEnd)
{
    if (names.empty())
        return;
    unsigned wake = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        Shared& s = *shared_;
        if (!s.foreseeing || position < s.nextQueued)
            return;
        // The names stay bounded, also by a folder of very many files (which
        // its turn reads well enough): past the bound the second pass's
        // window lists the folders it crosses into itself.
        if (names.size() > s.limits.namesAhead - s.foreseenNames) {
            s.foreseeing = false;
            return;
        }
        auto f = std::make_shared<Shared::Folder>();
        f->position = position;
        f->path = path;
        f->foreseen = true;
        f->listedAs = {device, inode};
        f->names = names;
        f->shortReadIsEnd = shortReadIsEnd;
        s.foreseenNames += names.size();
        s.ahead.push_back(std::move(f));
        s.nextQueued = position + 1;
        // Before the second pass starts a folder the readers have no other
        // work: as many read as from memory.
        if (!s.readable) {
            s.asked = ~0u;
            s.allowed = s.allowedNow();
        }
        wake = s.readersToWake();
    }
    shared_->wake(wake);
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
