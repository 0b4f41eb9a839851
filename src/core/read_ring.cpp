#include "core/read_ring.h"

#include "core/file_descriptor.h"

#ifdef ONDRILO_HAVE_URING
#include <liburing.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>

namespace ondrilo::core {

#ifndef ONDRILO_HAVE_URING

// Built without liburing: no ring, and the read-ahead uses its threads.
struct ReadRing::Impl {};
std::unique_ptr<ReadRing> ReadRing::open(std::size_t)
{
    return nullptr;
}
ReadRing::ReadRing(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReadRing::~ReadRing() = default;
void ReadRing::start(int, const std::vector<std::string>&, bool, unsigned) {}
unsigned ReadRing::inFlight() const
{
    return 0;
}
std::optional<FileStart> ReadRing::take(std::size_t)
{
    return std::nullopt;
}
void ReadRing::drop() {}
void ReadRing::setHook(Hook) {}
void ReadRing::beforeOwnScan(std::size_t) {}

#else

namespace {

// What a completion answers, in the low bits of its tag; the slot and the
// slot's ticket (its use) above them.
enum Op : std::uint64_t { OpenOp = 0, ReadOp = 1, CloseOp = 2, MoreOp = 3 };

std::uint64_t tag(std::uint32_t ticket, unsigned slot, Op op)
{
    return (std::uint64_t{ticket} << 32) | (std::uint64_t{slot} << 2) | op;
}

}  // namespace

struct ReadRing::Impl {
    struct Slot {
        std::uint32_t ticket = 0;
        std::size_t file = 0;    // its file's index in the current start
        bool current = false;    // holds a file of the current start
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
        while (next < names->size() && next < from + allowed && !freeSlots.empty()) {
            // The open and its read go in together: an entry taken and not
            // filled must never be submitted.
            if (io_uring_sq_space_left(&ring) < 2)
                submit();
            io_uring_sqe* open = broken ? nullptr : sqe();
            io_uring_sqe* read = open ? sqe() : nullptr;
            if (!read)
                return;  // the ring failed: the caller reads on by itself
            const std::size_t file = next++;
            const std::string& name = (*names)[file];
            if (hook)
                hook(name);
            const unsigned index = freeSlots.back();
            freeSlots.pop_back();
            Slot& s = slots[index];
            s.ticket = ++tickets;
            s.file = file;
            s.current = true;
            s.pending = 2;
            s.openResult = s.readResult = 0;
            s.folder = folder;
            slotOfFile[file] = static_cast<int>(index);
            // The scan's own open, as the ring's descriptor (which never has
            // close-on-exec: it is not in the process's table), linked to
            // the scan's first read: a failed open cancels the read.
            io_uring_prep_openat_direct(open, folder->get(), name.c_str(), TitleScanner::firstOpenFlags() & ~O_CLOEXEC,
                                        0, index);
            open->flags |= IOSQE_IO_LINK;
            io_uring_sqe_set_data64(open, tag(s.ticket, index, OpenOp));
            io_uring_prep_read(read, static_cast<int>(index), buffers + index * bufferSize,
                               static_cast<unsigned>(bufferSize), static_cast<std::uint64_t>(-1));
            read->flags |= IOSQE_FIXED_FILE;
            io_uring_sqe_set_data64(read, tag(s.ticket, index, ReadOp));
        }
        submit();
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

    void dropAll()
    {
        for (unsigned i = 0; i < slots.size(); ++i)
            release(i);
        names = nullptr;
        folder.reset();
        slotOfFile.clear();
        next = released = 0;
        submit();
        reap();
    }
};

std::unique_ptr<ReadRing> ReadRing::open(std::size_t files)
{
    auto impl = std::make_unique<Impl>();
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

void ReadRing::start(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight)
{
    Impl& r = *impl_;
    r.dropAll();
    r.names = &names;
    r.shortReadIsEnd = shortReadIsEnd;
    r.allowed = static_cast<unsigned>(std::min<std::size_t>(inFlight, r.slotCount));
    r.slotOfFile.assign(names.size(), -1);
    r.folder = std::make_shared<FileDescriptor>(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    // Without its own descriptor of the folder nothing is read ahead.
    if (!r.folder->valid()) {
        r.names = nullptr;
        return;
    }
    r.fill(0);
}

unsigned ReadRing::inFlight() const
{
    return impl_->allowed;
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
    start.borrowed = std::string_view(reinterpret_cast<const char*>(r.buffers + slot * r.bufferSize), n);
    start.shortReadIsEnd = r.shortReadIsEnd;
    start.ended = TitleScanner::firstReadEnded(n, r.shortReadIsEnd);
    start.readOn = [impl = impl_.get(), slot](unsigned char* into, std::size_t want) {
        return impl->readMore(slot, into, want);
    };
    return start;
}

void ReadRing::drop()
{
    impl_->dropAll();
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
