#include "core/reading/title_scan.h"

#include "core/ascii.h"
#include "core/failure.h"
#include "core/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace ondrilo::core {

namespace {

constexpr long kPage = 4096;  // the page cache's least page

constexpr unsigned char kEnd = 26;  // Ctrl+Z: the end of the text
constexpr long kBound = 10000;      // the read that reaches it ends the scan
// The first read covers the bound and a title near it; a scan that goes on
// (match attempts are not counted, nor is a title) reads on in small steps
// that grow, since most such scans need only a few bytes more.
constexpr std::size_t kFirstRead = 10240;
constexpr std::size_t kNextRead = 4096;
constexpr std::size_t kChunk = 65536;

// Supplies the file's bytes through a buffer. The text ends at the first
// Ctrl+Z, which is found once per chunk, so "at the end" is just "no byte left".
class Source {
public:
    virtual ~Source() = default;
    // Makes at least one byte available unless the text has ended.
    bool fill()
    {
        if (pos_ < len_)
            return true;
        if (ended_)
            return false;
        bool last = false;
        len_ = pull(last);
        pos_ = 0;
        ended_ = last;
        if (len_ == 0) {
            ended_ = true;
            return false;
        }
        if (const void* z = std::memchr(data_, kEnd, len_)) {
            len_ = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - data_);
            ended_ = true;
        }
        return pos_ < len_;
    }
    bool atEnd() { return !fill(); }
    unsigned char read()
    {
        if (!fill())
            return kEnd;
        return data_[pos_++];
    }
    // The bytes available now, without reading more.
    const unsigned char* here() const { return data_ + pos_; }
    std::size_t available() const { return len_ - pos_; }
    void skip(std::size_t n) { pos_ += n; }

protected:
    // Points data_ at the next bytes and returns how many; 0 at the end.
    // Sets `last` when no bytes follow these.
    virtual std::size_t pull(bool& last) = 0;
    const unsigned char* data_ = nullptr;

private:
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::string_view text) : text_(text) {}

private:
    std::size_t pull(bool& last) override
    {
        last = true;
        data_ = reinterpret_cast<const unsigned char*>(text_.data());
        const std::size_t n = text_.size();
        text_ = {};
        return n;
    }
    std::string_view text_;
};

// One read of up to `want` bytes, as the scan makes it: a read interrupted
// is made again; a file that reads as nothing (a FIFO without a writer, a
// folder) gives nothing; `last` tells that nothing follows.
template <class Read>
std::size_t readOnceWith(const Read& read, unsigned char* into, std::size_t want, bool shortReadIsEnd, bool& last)
{
    for (;;) {
        const long n = read(into, want);
        // Where a short read can only mean the end, no read is spent to
        // learn that nothing follows.
        last = n == 0 || (shortReadIsEnd && n > 0 && static_cast<std::size_t>(n) < want);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EAGAIN || errno == EISDIR) {
            last = true;
            return 0;
        }
        if (errno != EINTR)
            throwFileError(errno);
    }
}

std::size_t readOnce(int fd, unsigned char* into, std::size_t want, bool shortReadIsEnd, bool& last)
{
    return readOnceWith([fd](unsigned char* p, std::size_t n) { return ::read(fd, p, n); }, into, want, shortReadIsEnd,
                        last);
}

// The reads' buffer, one a thread and on the heap: 64 KiB on the stack of
// every scan ended a process whose stack limit is small (`ulimit -s 64`,
// which reader threads take as their own stack's size too).
unsigned char* chunkOfThisThread()
{
    thread_local const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
    return chunk.get();
}

class FileSource final : public Source {
public:
    FileSource(int fd, bool shortReadIsEnd) : fd_(fd), shortReadIsEnd_(shortReadIsEnd) { data_ = buffer_; }
    // Goes on from a first read made ahead: its bytes come first.
    explicit FileSource(const FileStart& start) : fd_(-1), shortReadIsEnd_(start.shortReadIsEnd), start_(&start)
    {
        data_ = buffer_;
    }
    // Every read through `read`.
    FileSource(const std::function<long(unsigned char*, std::size_t)>& read, bool shortReadIsEnd)
        : fd_(-1), shortReadIsEnd_(shortReadIsEnd), readOn_(&read)
    {
        data_ = buffer_;
    }

private:
    std::size_t pull(bool& last) override
    {
        if (start_) {
            const FileStart& start = *std::exchange(start_, nullptr);
            next_ = kNextRead;
            const std::string_view bytes = start.bytes;
            data_ = reinterpret_cast<const unsigned char*>(bytes.data());
            last = start.ended;
            readOn_ = &start.readOn;
            if (!*readOn_)
                readOn_ = nullptr;
            return bytes.size();
        }
        data_ = buffer_;
        const std::size_t want = next_;
        next_ = next_ == kFirstRead ? kNextRead : std::min(next_ * 2, kChunk);
        if (readOn_)
            return readOnceWith(*readOn_, buffer_, want, shortReadIsEnd_, last);
        return readOnce(fd_, buffer_, want, shortReadIsEnd_, last);
    }

    int fd_;
    bool shortReadIsEnd_;
    const FileStart* start_ = nullptr;
    const std::function<long(unsigned char*, std::size_t)>* readOn_ = nullptr;
    std::size_t next_ = kFirstRead;
    unsigned char* const buffer_ = chunkOfThisThread();
};

// The scan's steps, with the two loops that only look for "<" done a buffer
// at a time. The result is the same as reading one character per step.
std::optional<std::string> scanSource(Source& in)
{
    static constexpr unsigned char kTag[] = {'T', 'I', 'T', 'L', 'E', '>'};
    bool found = false;
    std::string title;
    long count = 0;  // reads made at the top of the scan

    for (;;) {
        // Steps 2 and 3: look for "<" among the reads that the bound allows.
        if (in.atEnd())
            break;
        const long allowed = kBound - 1 - count;
        if (allowed <= 0)
            break;  // this read would reach the bound
        const std::size_t span = std::min<std::size_t>(in.available(), static_cast<std::size_t>(allowed));
        const void* lt = std::memchr(in.here(), '<', span);
        if (!lt) {
            count += static_cast<long>(span);
            in.skip(span);
            continue;
        }
        const auto k = static_cast<std::size_t>(static_cast<const unsigned char*>(lt) - in.here());
        count += static_cast<long>(k + 1);
        in.skip(k + 1);

        // Step 4: six reads, no end test between them; a mismatch is consumed.
        bool matched = true;
        for (const unsigned char expected : kTag) {
            if (asciiUpper(in.read()) != expected) {
                matched = false;
                break;
            }
        }
        if (!matched)
            continue;

        // Step 5: collect up to and including the next "<".
        found = true;
        for (;;) {
            if (in.atEnd()) {
                // A read at the end yields 26 and the end test then fails.
                found = false;
                break;
            }
            const void* close = std::memchr(in.here(), '<', in.available());
            if (!close) {
                title.append(reinterpret_cast<const char*>(in.here()), in.available());
                in.skip(in.available());
                // No real title is this long: one that reaches the bound is
                // taken to run on to the file's end, and nothing more is read.
                if (title.size() >= TitleScanner::kTitleBound)
                    return std::nullopt;
                continue;
            }
            const auto n = static_cast<std::size_t>(static_cast<const unsigned char*>(close) - in.here()) + 1;
            title.append(reinterpret_cast<const char*>(in.here()), n);
            in.skip(n);
            if (title.size() >= TitleScanner::kTitleBound)
                return std::nullopt;
            if (in.atEnd())
                found = false;
            break;
        }
    }
    if (!found)
        return std::nullopt;
    return title;
}

}  // namespace

std::optional<std::string> TitleScanner::scan(std::string_view text)
{
    MemorySource source(text);
    return scanSource(source);
}

std::optional<std::string> TitleScanner::scanDescriptor(int fd, bool shortReadIsEnd)
{
    FileSource source(fd, shortReadIsEnd);
    return scanSource(source);
}

std::optional<std::string> TitleScanner::scanWith(const std::function<long(unsigned char*, std::size_t)>& read,
                                                  bool shortReadIsEnd)
{
    FileSource source(read, shortReadIsEnd);
    return scanSource(source);
}

int TitleScanner::openListed(const std::function<int(const char*, int)>& open, const char* name, bool& shortReadIsEnd)
{
    const int flags = firstOpenFlags();
    int fd = open(name, flags);
    if (fd < 0 && errno == ELOOP) {
        // A symbolic link may lead onto another file system (procfs, FUSE, a
        // network share) whose reads return short before the end: there the
        // scan reads on until a read gives nothing. Only a link costs the
        // second open.
        fd = open(name, flags & ~O_NOFOLLOW);
        shortReadIsEnd = false;
        // What a link leads to is looked at before a byte is read (the
        // second open already costs more): a link made since the listing
        // may lead to a terminal, whose read stops a background run, or to
        // a FIFO or a device, whose bytes a read would take from whoever
        // they were for.
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            errno = 0;
            return kNotRegular;
        }
    }
    return fd;
}

int TitleScanner::firstOpenFlags()
{
    // O_NONBLOCK: a name that became a FIFO after the listing must not hang
    // the window; it is then no regular file and has no title.
    return O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
}

std::size_t TitleScanner::firstReadSize()
{
    return kFirstRead;
}

bool TitleScanner::firstReadEnded(std::size_t n, bool shortReadIsEnd)
{
    return n == 0 || (shortReadIsEnd && n < kFirstRead);
}

std::optional<std::string> TitleScanner::scanStarted(const FileStart& start)
{
    FileSource source(start);
    return scanSource(source);
}

int TitleScanner::openToScan(int dirFd, const char* name, bool& shortReadIsEnd)
{
    const int fd =
        openListed([dirFd](const char* n, int flags) { return ::openat(dirFd, n, flags); }, name, shortReadIsEnd);
    if (fd < 0 && fd != kNotRegular)
        throwFileError(errno);
    return fd;
}

std::optional<std::string> TitleScanner::scanFile(int dirFd, const char* name, bool shortReadIsEnd)
{
    const int fd = openToScan(dirFd, name, shortReadIsEnd);
    if (fd == kNotRegular)
        return std::nullopt;
    const FileDescriptor file(fd);
    // The listing saw a regular file. Whatever took its name since reads as
    // having no text (a folder, a FIFO without a writer, a terminal) or gives
    // a bounded scan of its bytes, never a wait: no fstat is spent per file
    // on a case that hardly ever happens.
    return scanDescriptor(fd, shortReadIsEnd);
}

std::optional<std::string> TitleScanner::scanFile(int dirFd, const char* name, bool shortReadIsEnd, Cache& cache)
{
    const int fd = openToScan(dirFd, name, shortReadIsEnd);
    if (fd == kNotRegular)
        return std::nullopt;
    const FileDescriptor file(fd);
    // The first read asks only for what the page cache holds. That stops
    // short only at a page's edge (a page the cache lacks, or the one that
    // starts the kernel's next read-ahead, which is asked for once more);
    // a read that ends inside a page, or gives nothing, is the file's end.
    // Where the question cannot be asked (tmpfs, overlayfs, a FIFO, a
    // filter that forbids the call) the plain read answers alone.
    cache = Cache::Held;
    bool first = true;
    const std::function<long(unsigned char*, std::size_t)> read = [&](unsigned char* into, std::size_t want) -> long {
        if (!std::exchange(first, false))
            return ::read(fd, into, want);
        std::size_t done = 0;
        for (;;) {
            iovec part{into + done, want - done};
            const long n = ::preadv2(fd, &part, 1, -1, RWF_NOWAIT);
            if (n < 0 && errno == EAGAIN) {
                // Not waited for here: the caller has the file read where
                // its wait lets events run.
                cache = Cache::Missed;
                return -1;
            }
            if (n < 0) {
                cache = Cache::Unknown;
                break;
            }
            done += static_cast<std::size_t>(n);
            if (n == 0 || done == want || n % kPage != 0)
                return static_cast<long>(done);
        }
        const long rest = ::read(fd, into + done, want - done);
        return rest < 0 ? (done > 0 ? static_cast<long>(done) : rest) : static_cast<long>(done) + rest;
    };
    return scanWith(read, shortReadIsEnd);
}

}  // namespace ondrilo::core
