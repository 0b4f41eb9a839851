#pragma once
// The read-ahead made through an io_uring ring, on the calling thread: the
// opens and first reads of the files coming next are handed to the kernel in
// one system call, which serves them at once where they are in memory and in
// parallel where they are not. No thread of ours reads, so nothing is handed
// between threads; the caller waits only for the file whose turn it is, as
// it would wait for its own read of that file.
//
// Files are opened as the ring's own descriptors (never in the process's
// table), so a reader and the files it holds open cannot leak into a child.

#include "core/file_descriptor.h"
#include "core/reading/title_scan.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ondrilo::core {

// Of a sweep, for a window ahead that crosses into the directories queued
// next: where the directory now started stands in the queue, the path at a
// later position (nothing past the end), and whether the pane would list a
// regular file of that name; the last, as far as the pane's mask alone
// tells, also on another thread.
struct SweepAhead {
    std::size_t position = 0;
    std::function<std::optional<std::string>(std::size_t position)> pathAt;
    std::function<bool(std::string_view name)> wanted;
    std::function<bool(std::string_view name)> matchesMask;
};

// A raw listing of a directory ahead of its turn, only to know which files
// to fetch: the folder open, what it is, and its regular files that are
// not hidden and that `wanted` keeps, in the order the system lists them.
// The pane's listing alone decides what the page lists. Nothing where the
// folder cannot be opened. Safe on any thread where `wanted` is.
struct RawListing {
    FileDescriptor folder;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> names;
};
std::optional<RawListing> listRaw(const std::string& path, const std::function<bool(std::string_view)>& wanted);
// The folder open and what it is, with no names.
std::optional<RawListing> openRaw(const std::string& path);

class ReadRing {
public:
    // A ring with room for `files` starts read ahead at once, each in a
    // buffer of the scan's first read; nothing where the kernel (or the
    // build) gives none: io_uring is often disabled in containers.
    // Its window crosses into a sweep's next directories once the caller
    // has waited for the device `waitsBeforeCrossing` times.
    static std::unique_ptr<ReadRing> open(std::size_t files, unsigned waitsBeforeCrossing);
    ~ReadRing();
    ReadRing(const ReadRing&) = delete;
    ReadRing& operator=(const ReadRing&) = delete;

    // As ReadAhead's: `names` must outlive the next start() or drop().
    void start(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight,
               const SweepAhead* sweep);
    unsigned inFlight() const;
    // Whether the caller had to wait for the device since the last start(),
    // or often enough in this sweep: files in memory are served as they
    // are handed over.
    bool waited() const;
    // The start of file `index`, or nothing if it was not read ahead or its
    // read failed. What it holds (its bytes, its way to read on) stays valid
    // until the next take(), start() or drop().
    std::optional<FileStart> take(std::size_t index);
    // Gives up the files of the last start(); what was read ahead for the
    // sweep's next directories is kept.
    void drop();
    // Gives up everything, at the end of a sweep.
    void dropAll();

    using Hook = std::function<void(const std::string& name)>;
    void setHook(Hook hook);
    // Runs the hook for the caller's own scan of file `index`, unless it ran
    // when the file was handed to the kernel.
    void beforeOwnScan(std::size_t index);

    struct Impl;

private:
    explicit ReadRing(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ondrilo::core
