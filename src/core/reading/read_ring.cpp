#include "core/reading/read_ring.h"

#include "core/failure.h"
#include "core/file_descriptor.h"

#ifdef ONDRILO_HAVE_URING
#include <liburing.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

namespace ondrilo::core {

#ifndef ONDRILO_HAVE_URING

// Built without liburing: no ring, and on one CPU nothing is read ahead.
struct ReadRing::Impl {};
std::unique_ptr<ReadRing> ReadRing::open(std::size_t)
{
    return nullptr;
}
ReadRing::ReadRing(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReadRing::~ReadRing() = default;
void ReadRing::setWaiting(const ReadAhead::Waiting&) {}
void ReadRing::start(int, const std::vector<std::string>&, bool, unsigned, std::size_t) {}
std::optional<ScannedAhead> ReadRing::take(std::size_t)
{
    return std::nullopt;
}
std::uint64_t ReadRing::waits() const
{
    return 0;
}
void ReadRing::drop() {}

#else

namespace {

// What a completion answers, in the low bits of its tag; the slot and the
// slot's ticket (its use) above them.
enum Op : std::uint64_t { OpenOp, ReadOp, MoreOp, CloseOp };

std::uint64_t tag(std::uint32_t ticket, unsigned slot, Op op)
{
    return (std::uint64_t{ticket} << 32) | (std::uint64_t{slot} << 3) | op;
}

constexpr long long kSliceNs = 50'000'000;  // the longest the caller waits at once
// The room a scan that reads on past its first read reads into: the
// ring's own, never the caller's, since a read given up by a stop may
// still be written into by the kernel.
constexpr std::size_t kMoreSize = 65536;

}  // namespace

struct ReadRing::Impl {
    struct Slot {
        std::uint32_t ticket = 0;
        unsigned pending = 0;    // completions still to come
        bool busy = false;       // holds a file of the folder in hand
        bool releasing = false;  // given up while its requests were in flight
        bool installed = false;  // a file is open in it
        int openResult = 0;
        int readResult = 0;
        int moreResult = 0;
        FileFacts facts;
        timespec looked{};
        // The folder, kept open until the kernel has opened the file in it.
        std::shared_ptr<FileDescriptor> folder;
    };

    io_uring ring{};
    std::vector<Slot> slots;
    std::vector<unsigned> freeSlots;
    std::size_t bufferSize = TitleScanner::firstReadSize();
    unsigned char* buffers = nullptr;  // a first read's room per slot, then the read-on's
    unsigned char* more = nullptr;
    int moreOf = -1;           // the slot whose read-on is in flight
    std::uint64_t starts = 0;  // of the folders in hand, to see a nested one
    bool broken = false;       // the ring failed: the caller reads every file itself
    bool unsubmitted = false;
    std::uint32_t tickets = 0;
    ReadAhead::Waiting waiting;

    // The folder in hand.
    const std::vector<std::string>* names = nullptr;
    std::shared_ptr<FileDescriptor> folder;
    bool shortReadIsEnd = true;
    unsigned allowed = 0;
    std::size_t next = 0;         // the next file to hand to the kernel
    std::size_t passed = 0;       // the files before it are done with
    std::vector<int> slotOfFile;  // -1: not handed over
    bool set = false;             // the kernel set the ring up
    std::uint64_t waits = 0;      // for a file's open or read the kernel had not answered

    ~Impl()
    {
        const bool inFlight = std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.pending > 0; });
        if (inFlight) {
            // A read still in flight (a hung share, a sleeping disk) may yet
            // write into its buffer: the buffers are left to it, and nothing
            // waits for it. The kernel ends it when the ring goes.
            if (io_uring_sqe* e = io_uring_get_sqe(&ring)) {
                io_uring_prep_cancel64(e, 0, IORING_ASYNC_CANCEL_ANY);
                io_uring_sqe_set_data64(e, tag(0, 0, CloseOp));
                io_uring_submit(&ring);
            }
        } else {
            delete[] buffers;
        }
        // Only a ring that was set up is taken down: the kernel never gave
        // a failed one a descriptor, and its number, zero, is another's.
        if (set)
            io_uring_queue_exit(&ring);
    }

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
        const auto op = static_cast<Op>(data & 7);
        const unsigned index = static_cast<unsigned>(data >> 3) & 0x1fffffff;
        if (op == CloseOp || index >= slots.size())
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
            moreOf = -1;
        }
        if (--s.pending == 0 && s.releasing)
            free(index);
    }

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

    // Waits until slot `index` has nothing in flight, a slice at a time;
    // between the slices the host may let events run or stop the command.
    // False if the ring failed meanwhile, or a nested command took it.
    bool settle(unsigned index)
    {
        reap();
        // What the kernel can answer at once (a read of a file in memory,
        // run when the ring is next entered) is not waited for.
        if (slots[index].pending > 0) {
            io_uring_submit_and_get_events(&ring);
            reap();
            if (slots[index].pending > 0)
                ++waits;
        }
        while (!broken && slots[index].pending > 0) {
            submit();
            __kernel_timespec slice{0, kSliceNs};
            io_uring_cqe* cqe = nullptr;
            const int r = io_uring_wait_cqe_timeout(&ring, &cqe, &slice);
            if (r < 0 && r != -ETIME && r != -EINTR)
                broken = true;
            reap();
            if (slots[index].pending > 0 && r < 0 && waiting.between) {
                const std::uint64_t mine = starts;
                waiting.between();
                if (starts != mine)
                    return false;  // a nested command took the ring
            }
        }
        return !broken;
    }

    void free(unsigned index)
    {
        Slot& s = slots[index];
        s.busy = s.releasing = false;
        // A close that finds no room leaves the file to the next open in
        // this slot, which replaces it.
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
        if (!s.busy)
            return;
        if (s.pending > 0)
            s.releasing = true;
        else
            free(index);
    }

    // Hands the kernel the file's open (the scan's own, as the ring's
    // descriptor) and its first read, linked so that a failed open cancels
    // the read. What the file is is taken first, here: a file replaced or
    // written after it never matches it at its turn. (Taken by the kernel
    // too, it would send every open to a worker thread of its own.)
    void handOver(std::size_t file)
    {
        const char* name = (*names)[file].c_str();
        struct stat st {};
        const timespec looked = fileClockNow();
        // A name that is no longer a regular file (a FIFO a writer holds
        // open would make the kernel's read wait) is left to the caller's
        // scan, which never waits on one.
        if (::fstatat(folder->get(), name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            return;
        if (io_uring_sq_space_left(&ring) < 2)
            submit();
        // Both or neither: an entry taken and not filled must never go out.
        if (broken || io_uring_sq_space_left(&ring) < 2)
            return;
        io_uring_sqe* open = sqe();
        io_uring_sqe* read = sqe();
        const unsigned index = freeSlots.back();
        freeSlots.pop_back();
        Slot& s = slots[index];
        s.ticket = ++tickets;
        s.busy = true;
        s.pending = 2;
        s.openResult = s.readResult = 0;
        s.facts = FileFacts::of(st);
        s.looked = looked;
        s.folder = folder;
        io_uring_prep_openat_direct(open, folder->get(), name, TitleScanner::firstOpenFlags() & ~O_CLOEXEC, 0, index);
        open->flags |= IOSQE_IO_LINK;
        io_uring_sqe_set_data64(open, tag(s.ticket, index, OpenOp));
        io_uring_prep_read(read, static_cast<int>(index), buffers + index * bufferSize,
                           static_cast<unsigned>(bufferSize), static_cast<std::uint64_t>(-1));
        read->flags |= IOSQE_FIXED_FILE;
        io_uring_sqe_set_data64(read, tag(s.ticket, index, ReadOp));
        slotOfFile[file] = static_cast<int>(index);
    }

    // Hands over the files from `from` on, as far as the window and the
    // free slots allow.
    void fill(std::size_t from)
    {
        next = std::max(next, from);
        const std::size_t before = next;
        while (!broken && next < names->size() && next < from + allowed && !freeSlots.empty())
            handOver(next++);
        // Closes wait for the next files or the next wait: one system call
        // for a folder whose files all fit the window.
        if (next != before)
            submit();
    }

    long readMore(unsigned index, unsigned char* into, std::size_t want)
    {
        // A read-on given up by a stop still holds the room: this scan
        // fails, and the caller scans the file itself.
        io_uring_sqe* read = moreOf < 0 ? sqe() : nullptr;
        if (!read) {
            errno = EIO;
            return -1;
        }
        Slot& s = slots[index];
        want = std::min(want, kMoreSize);
        io_uring_prep_read(read, static_cast<int>(index), more, static_cast<unsigned>(want),
                           static_cast<std::uint64_t>(-1));
        read->flags |= IOSQE_FIXED_FILE;
        io_uring_sqe_set_data64(read, tag(s.ticket, index, MoreOp));
        ++s.pending;
        moreOf = static_cast<int>(index);
        if (!settle(index)) {
            errno = EIO;
            return -1;
        }
        if (s.moreResult < 0) {
            errno = -s.moreResult;
            return -1;
        }
        std::memcpy(into, more, static_cast<std::size_t>(s.moreResult));
        return s.moreResult;
    }

    void dropFiles()
    {
        for (unsigned i = 0; i < slots.size(); ++i)
            release(i);
        // Submitted before any name handed over goes.
        submit();
        names = nullptr;
        folder.reset();
        slotOfFile.clear();
        next = passed = 0;
        reap();
    }
};

std::unique_ptr<ReadRing> ReadRing::open(std::size_t files)
{
    auto impl = std::make_unique<Impl>();
    const std::size_t count = std::clamp<std::size_t>(files, 1, 1024);
    // Room for every slot's requests and a close each at once, and a read on.
    const unsigned entries = static_cast<unsigned>(std::bit_ceil(count * 4 + 2));
    io_uring_params params{};
    if (io_uring_queue_init_params(entries, &impl->ring, &params) < 0)
        return nullptr;
    impl->set = true;
    // A ring that cannot open into its own table (before Linux 5.19) is not
    // used.
    if (io_uring_register_files_sparse(&impl->ring, static_cast<unsigned>(count)) < 0)
        return nullptr;
    impl->buffers = new unsigned char[count * impl->bufferSize + kMoreSize];
    impl->more = impl->buffers + count * impl->bufferSize;
    impl->slots.resize(count);
    for (std::size_t i = count; i-- > 0;)
        impl->freeSlots.push_back(static_cast<unsigned>(i));
    return std::unique_ptr<ReadRing>(new ReadRing(std::move(impl)));
}

ReadRing::ReadRing(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReadRing::~ReadRing() = default;

void ReadRing::setWaiting(const ReadAhead::Waiting& waiting)
{
    impl_->waiting = waiting;
}

void ReadRing::start(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight,
                     std::size_t from)
{
    Impl& r = *impl_;
    r.dropFiles();
    ++r.starts;
    // The ring's own descriptor of the folder: an open waiting in the
    // kernel must not meet another folder under the caller's number.
    FileDescriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    auto own = std::make_shared<FileDescriptor>(std::move(copy));
    if (!own->valid() || r.broken)
        return;
    r.slotOfFile.assign(names.size(), -1);
    r.names = &names;
    r.folder = std::move(own);
    r.shortReadIsEnd = shortReadIsEnd;
    r.allowed = static_cast<unsigned>(std::min<std::size_t>(inFlight, r.slots.size()));
    r.passed = from;
    r.fill(from);
}

std::optional<ScannedAhead> ReadRing::take(std::size_t index)
{
    Impl& r = *impl_;
    if (!r.names || index >= r.names->size() || r.broken)
        return std::nullopt;
    for (; r.passed < index; ++r.passed) {
        if (r.slotOfFile[r.passed] >= 0)
            r.release(static_cast<unsigned>(r.slotOfFile[r.passed]));
    }
    // Refilled half a window at a time, so that one system call hands the
    // kernel many files (a slot at a time, a big folder made one a file).
    if (r.next <= index || 2 * r.freeSlots.size() >= r.allowed)
        r.fill(index + 1);
    const int at = r.slotOfFile[index];
    const std::uint64_t mine = r.starts;
    if (at < 0 || !r.settle(static_cast<unsigned>(at)))
        return std::nullopt;
    const auto slot = static_cast<unsigned>(at);
    Impl::Slot& s = r.slots[slot];
    std::optional<ScannedAhead> result;
    if (s.openResult >= 0 && s.readResult >= 0) {
        const auto n = static_cast<std::size_t>(s.readResult);
        FileStart start;
        start.bytes = std::string_view(reinterpret_cast<const char*>(r.buffers + slot * r.bufferSize), n);
        start.ended = TitleScanner::firstReadEnded(n, r.shortReadIsEnd);
        start.shortReadIsEnd = r.shortReadIsEnd;
        start.readOn = [&r, slot](unsigned char* into, std::size_t want) { return r.readMore(slot, into, want); };
        try {
            result = ScannedAhead{TitleScanner::scanStarted(start), s.facts, s.looked};
        } catch (const Failure&) {
            // Told by the caller's own scan.
        }
    }
    if (r.starts != mine)
        return std::nullopt;
    r.release(slot);
    r.slotOfFile[index] = -1;
    return result;
}

std::uint64_t ReadRing::waits() const
{
    return impl_->waits;
}

void ReadRing::drop()
{
    ++impl_->starts;
    impl_->dropFiles();
}

#endif

}  // namespace ondrilo::core
