#include "core/reading/read_ring.h"

#include "core/file_descriptor.h"

#ifdef ONDRILO_HAVE_URING
#include <liburing.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

namespace ondrilo::core {

std::optional<RawListing> openRaw(const std::string& path)
{
    RawListing raw;
    raw.folder = FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!raw.folder.valid() || ::fstat(raw.folder.get(), &st) != 0)
        return std::nullopt;
    raw.device = st.st_dev;
    raw.inode = st.st_ino;
    return raw;
}

std::optional<RawListing> listRaw(const std::string& path, const std::function<bool(std::string_view)>& wanted)
{
    std::optional<RawListing> opened = openRaw(path);
    if (!opened)
        return std::nullopt;
    RawListing& raw = *opened;
    const int listing = ::fcntl(raw.folder.get(), F_DUPFD_CLOEXEC, 0);
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0)
            ::close(listing);
        return std::nullopt;
    }
    while (const dirent* e = ::readdir(d)) {
        if (e->d_type == DT_REG && e->d_name[0] != '.' && wanted(e->d_name))
            raw.names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return opened;
}

#ifndef ONDRILO_HAVE_URING

// Built without liburing: no ring, and the read-ahead uses its threads.
struct ReadRing::Impl {};
std::unique_ptr<ReadRing> ReadRing::open(std::size_t, unsigned)
{
    return nullptr;
}
ReadRing::ReadRing(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReadRing::~ReadRing() = default;
void ReadRing::start(int, const std::vector<std::string>&, bool, unsigned, const SweepAhead*) {}
unsigned ReadRing::inFlight() const
{
    return 0;
}
bool ReadRing::waited() const
{
    return false;
}
std::optional<FileStart> ReadRing::take(std::size_t)
{
    return std::nullopt;
}
void ReadRing::drop() {}
void ReadRing::dropAll() {}
void ReadRing::setHook(Hook) {}
void ReadRing::beforeOwnScan(std::size_t) {}

#else

namespace {

// Waits for the device after which a sweep counts as one the device serves.
constexpr unsigned kDeviceSweep = 8;

// What a completion answers, in the low bits of its tag; the slot and the
// slot's ticket (its use) above them.
enum Op : std::uint64_t { OpenOp = 0, ReadOp = 1, CloseOp = 2, MoreOp = 3 };

std::uint64_t tag(std::uint32_t ticket, unsigned slot, Op op)
{
    return (std::uint64_t{ticket} << 32) | (std::uint64_t{slot} << 2) | op;
}

}  // namespace

struct ReadRing::Impl {
    static constexpr std::size_t kAhead = ~std::size_t{0};  // a file of a directory to come
    struct Slot {
        std::uint32_t ticket = 0;
        std::size_t file = 0;    // its file's index in the current start
        bool current = false;    // holds a file: of the current start, or read ahead for one to come
        bool releasing = false;  // given up while its reads were in flight
        bool installed = false;  // a file is open in it
        unsigned pending = 0;    // completions still to come
        int openResult = 0;
        int readResult = 0;
        int moreResult = 0;
        // The folder, kept open until the kernel has opened the file in it:
        // a read handed over later than its start() must not meet another
        // folder under the same number.
        std::shared_ptr<FileDescriptor> folder;
    };

    io_uring ring{};
    std::size_t slotCount = 0;
    std::size_t bufferSize = 0;
    unsigned char* buffers = nullptr;  // a first read's room per slot
    std::vector<Slot> slots;
    std::vector<unsigned> freeSlots;
    bool broken = false;  // the ring failed: the caller reads every file itself
    bool unsubmitted = false;
    std::uint32_t tickets = 0;

    // Of the current start.
    const std::vector<std::string>* names = nullptr;
    std::shared_ptr<FileDescriptor> folder;
    bool shortReadIsEnd = true;
    unsigned allowed = 0;
    std::size_t next = 0;         // the next file to hand to the kernel
    std::vector<int> slotOfFile;  // -1: not handed over
    std::size_t released = 0;     // files before this one are done with
    Hook hook;

    // The window ahead across directories: once the device has made the
    // caller wait, the files of the sweep's next directories are handed to
    // the kernel as soon as slots are free, from a raw listing of each
    // (unsorted, only to know what to fetch: the pane's listing alone
    // decides what the page lists). In memory nothing waits, and nothing is
    // listed a third time.
    struct Ahead {
        std::size_t position;  // in the sweep's queue
        std::shared_ptr<FileDescriptor> folder;
        dev_t device = 0;
        ino_t inode = 0;
        std::vector<std::string> listed;  // what to fetch, in the listing's order
        std::vector<unsigned> fetched;    // the slots of the first of them
    };
    static constexpr std::size_t kDirectoriesAhead = 16;
    std::deque<Ahead> ahead;
    std::optional<SweepAhead> sweep;  // of the current start, if a sweep's
    std::size_t nextPosition = 0;     // the next queued directory to list
    unsigned waits = 0;               // times the caller waited, this sweep
    unsigned waitsInFolder = 0;       // times it waited since the last start()
    unsigned deviceWaits = 0;         // times it waited for the device, this sweep
    unsigned waitsBeforeCrossing = 8;

    ~Impl()
    {
        bool inFlight = false;
        for (const Slot& s : slots)
            inFlight = inFlight || s.pending > 0;
        if (inFlight) {
            // A read still in flight (a hung share, a sleeping disk) may yet
            // write into its buffer: the buffers are left to it, and nothing
            // waits for it. The kernel ends it when the ring goes.
            if (io_uring_sqe* sqe = io_uring_get_sqe(&ring)) {
                io_uring_prep_cancel64(sqe, 0, IORING_ASYNC_CANCEL_ANY);
                io_uring_sqe_set_data64(sqe, tag(0, 0, CloseOp));
                io_uring_submit(&ring);
            }
        } else {
            delete[] buffers;
        }
        io_uring_queue_exit(&ring);
    }

    // Room for one more request; none once the ring has failed.
    io_uring_sqe* sqe()
    {
        io_uring_sqe* e = io_uring_get_sqe(&ring);
        if (!e) {
            submit();
            e = broken ? nullptr : io_uring_get_sqe(&ring);
        }
        if (e)
            unsubmitted = true;
        else
            broken = true;
        return e;
    }

    void submit()
    {
        if (!unsubmitted)
            return;
        unsubmitted = false;
        int r;
        do
            r = io_uring_submit(&ring);
        while (r == -EINTR);
        if (r < 0)
            broken = true;
    }

    void handle(const io_uring_cqe& cqe)
    {
        const std::uint64_t data = io_uring_cqe_get_data64(&cqe);
        const auto op = static_cast<Op>(data & 3);
        if (op == CloseOp)
            return;
        const unsigned index = static_cast<unsigned>(data >> 2) & 0x3fffffff;
        if (index >= slots.size())
            return;
        Slot& s = slots[index];
        if (static_cast<std::uint32_t>(data >> 32) != s.ticket || s.pending == 0)
            return;
        if (op == OpenOp) {
            s.openResult = cqe.res;
            s.installed = cqe.res == 0;
            s.folder.reset();
        } else if (op == ReadOp) {
            s.readResult = cqe.res;
        } else {
            s.moreResult = cqe.res;
        }
        if (--s.pending == 0 && s.releasing)
            free(index);
    }

    // Takes in what has completed, without waiting.
    void reap()
    {
        io_uring_cqe* cqe = nullptr;
        unsigned head = 0;
        unsigned seen = 0;
        io_uring_for_each_cqe(&ring, head, cqe)
        {
            handle(*cqe);
            ++seen;
        }
        io_uring_cq_advance(&ring, seen);
    }

    // Waits until slot `index` has nothing in flight; false if the ring
    // failed meanwhile.
    bool settle(unsigned index)
    {
        if (broken)
            return false;
        reap();
        while (slots[index].pending > 0) {
            submit();
            ++waits;
            // What was only waiting to be handed over is often served at
            // once, from memory: that is no wait for the device.
            reap();
            if (slots[index].pending == 0)
                break;
            ++waitsInFolder;
            ++deviceWaits;
            io_uring_cqe* cqe = nullptr;
            const int r = io_uring_wait_cqe(&ring, &cqe);
            if (r == -EINTR)
                continue;
            if (r < 0) {
                broken = true;
                return false;
            }
            reap();
        }
        return !broken;
    }

    void free(unsigned index)
    {
        Slot& s = slots[index];
        s.current = s.releasing = false;
        // A close that finds no room leaves the file to the next open in
        // this slot, which closes it.
        if (s.installed) {
            if (io_uring_sqe* e = sqe()) {
                io_uring_prep_close_direct(e, index);
                io_uring_sqe_set_data64(e, tag(s.ticket, index, CloseOp));
                s.installed = false;
            }
        }
        freeSlots.push_back(index);
    }

    void release(unsigned index)
    {
        Slot& s = slots[index];
        if (!s.current)
            return;
        if (s.pending > 0)
            s.releasing = true;
        else
            free(index);
    }

    // Hands the kernel the files from `from` on, as far as the window and
    // the free slots allow.
    void fill(std::size_t from)
    {
        if (broken || !names)
            return;
        next = std::max(next, from);
        while (next < names->size() && slotOfFile[next] >= 0)
            ++next;  // read ahead already, before its directory began
        while (next < names->size() && next < from + allowed && !freeSlots.empty()) {
            const std::size_t file = next++;
            if (slotOfFile[file] >= 0)
                continue;
            const int index = handOver(folder, (*names)[file]);
            if (index < 0)
                break;
            slots[static_cast<unsigned>(index)].file = file;
            slotOfFile[file] = index;
        }
        if (next >= names->size())
            cross();
        submit();
    }

    // Hands the kernel the open of `name` in `dir` and its first read, in
    // a free slot; the slot, or -1 if there was no room.
    int handOver(const std::shared_ptr<FileDescriptor>& dir, const std::string& name)
    {
        if (freeSlots.empty() || broken)
            return -1;
        // The open and its read go in together: an entry taken and not
        // filled must never be submitted.
        if (io_uring_sq_space_left(&ring) < 2)
            submit();
        io_uring_sqe* open = broken ? nullptr : sqe();
        io_uring_sqe* read = open ? sqe() : nullptr;
        if (!read)
            return -1;
        if (hook)
            hook(name);
        const unsigned index = freeSlots.back();
        freeSlots.pop_back();
        Slot& s = slots[index];
        s.ticket = ++tickets;
        s.file = kAhead;
        s.current = true;
        s.pending = 2;
        s.openResult = s.readResult = 0;
        s.folder = dir;
        // The scan's own open, as the ring's descriptor (which never has
        // close-on-exec: it is not in the process's table), linked to the
        // scan's first read: a failed open cancels the read.
        io_uring_prep_openat_direct(open, dir->get(), name.c_str(), TitleScanner::firstOpenFlags() & ~O_CLOEXEC, 0,
                                    index);
        open->flags |= IOSQE_IO_LINK;
        io_uring_sqe_set_data64(open, tag(s.ticket, index, OpenOp));
        io_uring_prep_read(read, static_cast<int>(index), buffers + index * bufferSize,
                           static_cast<unsigned>(bufferSize), static_cast<std::uint64_t>(-1));
        read->flags |= IOSQE_FIXED_FILE;
        io_uring_sqe_set_data64(read, tag(s.ticket, index, ReadOp));
        return static_cast<int>(index);
    }

    // Lists the sweep's next directories and hands their files over, while
    // slots are free and the device has been seen to make the caller wait.
    void cross()
    {
        if (!sweep || waits < waitsBeforeCrossing)
            return;
        while (!freeSlots.empty() && !broken) {
            if (ahead.empty() || ahead.back().fetched.size() >= ahead.back().listed.size()) {
                if (!listNext())
                    return;
            }
            Ahead& a = ahead.back();
            const int index = handOver(a.folder, a.listed[a.fetched.size()]);
            if (index < 0)
                return;
            a.fetched.push_back(static_cast<unsigned>(index));
        }
    }

    // The raw listing of the next queued directory: regular files that
    // the pane's mask would list. False when there is none.
    bool listNext()
    {
        for (;;) {
            if (ahead.size() >= kDirectoriesAhead)
                return false;
            std::optional<std::string> path = sweep->pathAt(nextPosition);
            if (!path)
                return false;
            const std::size_t position = nextPosition++;
            std::optional<RawListing> raw = listRaw(*path, sweep->wanted);
            if (!raw)
                continue;
            ahead.push_back(Ahead{position,
                                  std::make_shared<FileDescriptor>(std::move(raw->folder)),
                                  raw->device,
                                  raw->inode,
                                  std::move(raw->names),
                                  {}});
            if (!ahead.back().listed.empty())
                return true;
        }
    }

    // What was read ahead for the directory now started: its files, by
    // name, if it is the same folder; everything read ahead for one before
    // it is given up.
    void adopt(std::size_t position, int folderFd)
    {
        while (!ahead.empty() && ahead.front().position < position) {
            for (const unsigned slot : ahead.front().fetched)
                release(slot);
            ahead.pop_front();
        }
        if (ahead.empty() || ahead.front().position != position)
            return;
        Ahead a = std::move(ahead.front());
        ahead.pop_front();
        struct stat st {};
        const bool same = ::fstat(folderFd, &st) == 0 && st.st_dev == a.device && st.st_ino == a.inode;
        std::unordered_map<std::string_view, std::size_t> index;
        if (same) {
            index.reserve(names->size());
            for (std::size_t i = 0; i < names->size(); ++i)
                index.emplace((*names)[i], i);
        }
        for (std::size_t k = 0; k < a.fetched.size(); ++k) {
            const unsigned slot = a.fetched[k];
            const auto found = index.find(a.listed[k]);
            if (found == index.end() || slotOfFile[found->second] >= 0) {
                release(slot);
                continue;
            }
            slotOfFile[found->second] = static_cast<int>(slot);
            slots[slot].file = found->second;
        }
    }

    long readMore(unsigned index, unsigned char* into, std::size_t want)
    {
        Slot& s = slots[index];
        io_uring_sqe* read = sqe();
        if (!read) {
            errno = EIO;
            return -1;
        }
        io_uring_prep_read(read, static_cast<int>(index), into, static_cast<unsigned>(want),
                           static_cast<std::uint64_t>(-1));
        read->flags |= IOSQE_FIXED_FILE;
        io_uring_sqe_set_data64(read, tag(s.ticket, index, MoreOp));
        ++s.pending;
        if (!settle(index)) {
            errno = EIO;
            return -1;
        }
        if (s.moreResult < 0) {
            errno = -s.moreResult;
            return -1;
        }
        return s.moreResult;
    }

    // Gives up the current start's files; with `ahead`, also what was
    // read ahead for the directories to come, and the sweep.
    void dropFiles(bool everything)
    {
        if (everything) {
            for (unsigned i = 0; i < slots.size(); ++i)
                release(i);
        } else {
            // The files before `released` were given up as they were passed.
            for (std::size_t i = released; i < slotOfFile.size(); ++i) {
                if (slotOfFile[i] >= 0)
                    release(static_cast<unsigned>(slotOfFile[i]));
            }
        }
        // Submitted before any name handed over is freed.
        submit();
        if (everything) {
            ahead.clear();
            sweep.reset();
            nextPosition = 0;
            waits = deviceWaits = 0;
        }
        names = nullptr;
        folder.reset();
        slotOfFile.clear();
        next = released = 0;
        reap();
    }
};

std::unique_ptr<ReadRing> ReadRing::open(std::size_t files, unsigned waitsBeforeCrossing)
{
    auto impl = std::make_unique<Impl>();
    impl->waitsBeforeCrossing = waitsBeforeCrossing;
    impl->slotCount = std::clamp<std::size_t>(files, 1, 1024);
    impl->bufferSize = TitleScanner::firstReadSize();
    // Room for every slot's open, read and close at once, and a read on.
    const unsigned entries = static_cast<unsigned>(std::bit_ceil(impl->slotCount * 3 + 1));
    io_uring_params params{};
    if (io_uring_queue_init_params(entries, &impl->ring, &params) < 0)
        return nullptr;
    // A ring that cannot open into its own table (before Linux 5.19) is not
    // used: the threads do the work there.
    if (io_uring_register_files_sparse(&impl->ring, static_cast<unsigned>(impl->slotCount)) < 0) {
        io_uring_queue_exit(&impl->ring);
        return nullptr;
    }
    impl->buffers = new unsigned char[impl->slotCount * impl->bufferSize];
    impl->slots.resize(impl->slotCount);
    for (std::size_t i = impl->slotCount; i-- > 0;)
        impl->freeSlots.push_back(static_cast<unsigned>(i));
    return std::unique_ptr<ReadRing>(new ReadRing(std::move(impl)));
}

ReadRing::ReadRing(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ReadRing::~ReadRing() = default;

void ReadRing::start(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight,
                     const SweepAhead* sweep)
{
    Impl& r = *impl_;
    r.dropFiles(!sweep);
    r.waitsInFolder = 0;
    r.names = &names;
    r.shortReadIsEnd = shortReadIsEnd;
    r.allowed = static_cast<unsigned>(std::min<std::size_t>(inFlight, r.slotCount));
    r.slotOfFile.assign(names.size(), -1);
    r.folder = std::make_shared<FileDescriptor>(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    // Without its own descriptor of the folder nothing is read ahead.
    if (!r.folder->valid()) {
        r.dropFiles(true);
        return;
    }
    if (sweep) {
        // A spinning disk keeps its one read in flight: nothing crosses.
        r.sweep.reset();
        if (r.allowed >= r.slotCount)
            r.sweep = *sweep;
        r.nextPosition = std::max(r.nextPosition, sweep->position + 1);
        r.adopt(sweep->position, folder);
    }
    r.fill(0);
}

unsigned ReadRing::inFlight() const
{
    return impl_->allowed;
}

bool ReadRing::waited() const
{
    // A folder whose files the window ahead brought before its turn makes
    // no one wait: a sweep the device has served is one still.
    return impl_->waitsInFolder > 0 || impl_->deviceWaits >= kDeviceSweep;
}

std::optional<FileStart> ReadRing::take(std::size_t index)
{
    Impl& r = *impl_;
    if (!r.names || index >= r.names->size())
        return std::nullopt;
    // What came before is done with: its slots take the files coming next.
    for (; r.released < index; ++r.released) {
        if (const int s = r.slotOfFile[r.released]; s >= 0)
            r.release(static_cast<unsigned>(s));
    }
    r.reap();
    // Topped up in batches, each in one system call: when half the window
    // has been taken, or when this file was not handed over yet.
    if (r.slotOfFile[index] < 0 || (r.next < r.names->size() && r.next < index + (r.allowed + 1) / 2))
        r.fill(index);
    const int s = r.slotOfFile[index];
    if (s < 0)
        return std::nullopt;
    const auto slot = static_cast<unsigned>(s);
    if (!r.settle(slot))
        return std::nullopt;
    const Impl::Slot& done = r.slots[slot];
    if (done.openResult < 0 || done.readResult < 0)
        return std::nullopt;  // the caller scans it itself and alone tells why
    FileStart start;
    const auto n = static_cast<std::size_t>(done.readResult);
    start.bytes = std::string_view(reinterpret_cast<const char*>(r.buffers + slot * r.bufferSize), n);
    start.shortReadIsEnd = r.shortReadIsEnd;
    start.ended = TitleScanner::firstReadEnded(n, r.shortReadIsEnd);
    start.readOn = [impl = impl_.get(), slot](unsigned char* into, std::size_t want) {
        return impl->readMore(slot, into, want);
    };
    return start;
}

void ReadRing::drop()
{
    impl_->dropFiles(false);
}

void ReadRing::dropAll()
{
    impl_->dropFiles(true);
}

void ReadRing::setHook(Hook hook)
{
    impl_->hook = std::move(hook);
}

void ReadRing::beforeOwnScan(std::size_t index)
{
    const Impl& r = *impl_;
    if (r.hook && r.names && index < r.names->size() && r.slotOfFile[index] < 0)
        r.hook((*r.names)[index]);
}

#endif

}  // namespace ondrilo::core
