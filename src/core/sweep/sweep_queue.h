#pragma once
// The sweep's queue of directories: the tree in pre-order, every directory
// followed by all that lies below it, in the order the panes list it. The
// first pass takes its positions in order and queues each directory's
// subdirectories right behind it; the second pass reads it from the start.
// It is the window's hidden queue too: "Clear the list" empties it, and a
// sweep whose queue was emptied under it ends at its next access, with the
// queue's own messages.
//
// The entries still to be taken are kept as a stack, the next one last, so
// that queueing behind the position just taken moves nothing: the pass is
// linear in the number of directories however wide the tree.

#include "core/browsing/directory_pane.h"
#include "core/position.h"

#include <memory>
#include <string>
#include <vector>

namespace ondrilo::core {

// A directory and, through its parent, every directory on the path above it.
struct Lineage {
    Identity identity;
    std::shared_ptr<const Lineage> parent;

    bool includes(const Identity& id) const;
};

class SweepQueue {
public:
    struct Entry {
        std::string path;
        // What the directory was when its parent was listed, and the path
        // above it; none for one the queue was given by path alone (the
        // sweep's start).
        std::shared_ptr<const Lineage> lineage;
        unsigned depth = 0;  // levels below the sweep's start
    };

    std::size_t size() const { return taken_.size() + ahead_.size(); }
    bool empty() const { return size() == 0; }
    // The paths in queue order.
    std::vector<std::string> lines() const;

    // Appends behind every entry.
    void add(Entry entry);
    void add(std::string path) { add(Entry{std::move(path), nullptr, 0}); }
    void clear();

    // The entry at `position`, taken in order from 0: nothing once the queue
    // holds no such position. Valid until the queue next changes.
    const Entry* take(Position position);
    // Queues `entries` in their order right behind `position`; "Unable to
    // insert a line" when the queue no longer reaches that position.
    void insertBehind(Position position, std::vector<Entry> entries);
    // "List index out of bounds (%d)" past the end.
    const Entry& at(Position position) const;

private:
    std::vector<Entry> taken_;  // positions 0 to taken_.size() - 1
    std::vector<Entry> ahead_;  // the positions after those, the next one last
};

}  // namespace ondrilo::core
