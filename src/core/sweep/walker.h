#pragma once
// The sweep's own reading of a directory. It lists what the panes would
// list there (no hidden names, the files under the mask, the subdirectories
// in the host's order) and decides which subdirectories the sweep goes
// into: not one the user left out, not a virtual file system, not one that
// is already on the path being swept (a link loop, a bind mount of an
// ancestor), not one the user cannot enter. The panes only show what it
// read: browsing while a sweep runs never changes what is swept.

#include "core/browsing/name_order.h"
#include "core/reading/file_system.h"
#include "core/reading/listing.h"
#include "core/sweep/sweep_queue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrilo::core {

class Walker {
public:
    struct Folder {
        // The directory, still open, its files under the mask and its
        // subdirectories in the host's order.
        Listing listing;
        // The subdirectories the sweep goes into, in order, each one level
        // deeper than the folder.
        std::vector<SweepQueue::Entry> below;
        // The subdirectories the user may not enter, by path.
        std::vector<std::string> unenterable;
        // What the folder is and the path above it.
        std::shared_ptr<const Lineage> lineage;
    };
    using Excluded = std::function<bool(std::string_view name)>;

    explicit Walker(const NameOrder& order) : order_(order) {}
    void setFileSystem(const FileSystem& fileSystem) { fileSystem_ = &fileSystem; }

    // Lists the directory, and when `expand`, looks at its subdirectories.
    // A directory that cannot be read raises the file-error message.
    Folder read(const SweepQueue::Entry& entry, const std::string& mask, const Excluded& excluded, bool expand) const;
    // Whether the directory listed for a queued entry is still one the
    // sweep goes into: the one the first pass queued, or another that the
    // same rules let in. `listed`: what the listing's directory is, where
    // it could be looked at.
    bool stillSweepable(const SweepQueue::Entry& entry, const Listing& listing, std::optional<Identity>& listed) const;
    // What the entry's directory is and every directory above it, looked up
    // by path where the queue does not know it.
    static std::shared_ptr<const Lineage> lineageOf(const SweepQueue::Entry& entry);

private:
    bool sweepable(const std::string& path, const Identity& identity, const Lineage* here) const;

    const NameOrder& order_;
    const FileSystem* fileSystem_ = nullptr;
};

}  // namespace ondrilo::core
