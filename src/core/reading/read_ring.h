#pragma once
// The read-ahead on one CPU: an io_uring ring driven by the calling thread.
// What each of the next files of the folder in hand is, its open and its
// first read are handed to the kernel in one system call, served at once
// where the files are in memory and in parallel where they are not. No
// thread of ours reads; the caller waits only for the file whose turn it
// is, as it would wait for its own read of that file, and its waits answer
// a stop. Files are opened as the ring's own descriptors, never in the
// process's table, so they cannot leak into a child or use up its limit.

#include "core/reading/read_ahead.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrilo::core {

class ReadRing {
public:
    // A ring with room for `files` starts at once; nothing where the kernel
    // (or the build) gives none: io_uring is often disabled in containers.
    static std::unique_ptr<ReadRing> open(std::size_t files);
    ~ReadRing();
    ReadRing(const ReadRing&) = delete;
    ReadRing& operator=(const ReadRing&) = delete;

    void setWaiting(const ReadAhead::Waiting& waiting);
    // As ReadAhead's, for the folder in hand alone, from its file `from` on.
    void start(int folder, const std::vector<std::string>& names, bool shortReadIsEnd, unsigned inFlight,
               std::size_t from = 0);
    std::optional<ScannedAhead> take(std::size_t index);
    void drop();
    // How many times the caller has waited for a file's open or read that
    // the kernel could not answer at once: none in a folder in memory.
    std::uint64_t waits() const;

    struct Impl;

private:
    explicit ReadRing(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ondrilo::core
