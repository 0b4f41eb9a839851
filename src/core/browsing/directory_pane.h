#pragma once
// The directory pane: the root, the directories on the path down to the
// current one, the current one, then its subdirectories. Moving it reads the
// new directory once and hands its files to the file pane.

#include "core/browsing/drive_box.h"
#include "core/browsing/file_pane.h"
#include "core/browsing/name_order.h"
#include "core/file_descriptor.h"
#include "core/position.h"
#include "core/reading/listing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ondrilo::core {

// What the pane shows: a value, so a view may keep a copy of what it drew.
struct DirectoryEntries {
    enum class Kind { Root, Path, Current, Subdirectory };
    struct Entry {
        std::string name;  // the last name of the entry's path ("/" for the root)
        Kind kind;
        int depth;
    };

    std::string directory;
    std::vector<Entry> entries;

    // The path an entry stands for; past the end, empty.
    std::string itemPath(Position index) const;
    const Entry* at(Position index) const;
};

class DirectoryPane {
public:
    using Kind = DirectoryEntries::Kind;
    using Entry = DirectoryEntries::Entry;

    DirectoryPane(const NameOrder& order, FilePane& files, DriveBox* drives = nullptr);

    // The first directory shown: `directory` if it can be read, else "/".
    void start(std::string_view directory);

    const std::string& directory() const { return shown_.directory; }
    const NameOrder& order() const { return order_; }
    // Empty or equal to the current path: nothing happens. Otherwise the pane
    // moves there and the file pane follows; a directory that cannot be read
    // raises the file-error message and leaves both panes as they were.
    void setDirectory(std::string_view directory);
    void refresh();
    // Shows a reading made elsewhere (the sweep's own) as if the pane had
    // moved there: the pane reads nothing itself. `inOrder`: the
    // subdirectories stand in the host's order already.
    void showListing(std::string directory, Listing listing, bool inOrder);

    const DirectoryEntries& shown() const { return shown_; }
    const std::vector<Entry>& entries() const { return shown_.entries; }
    std::string itemPath(Position index) const { return shown_.itemPath(index); }
    Position selected() const { return selected_; }
    void select(Position index);
    Position currentEntry() const { return current_; }
    // The directory the entries were read from, still open, and how many
    // readings the pane has made, so a caller can tell whether that reading
    // is recent enough for it. A caller that may let events run (which may
    // move the pane) keeps the directory open by sharing it: no second
    // descriptor, and no system call, for each folder a sweep enters.
    int directoryFd() const { return directoryFd_ ? directoryFd_->get() : -1; }
    std::shared_ptr<const FileDescriptor> sharedDirectory() const { return directoryFd_; }
    std::uint64_t readings() const { return readings_; }

    std::function<void()> changed;
    std::function<void()> selectionChanged;

private:
    void show(std::string directory, Listing listing, bool inOrder = false);

    const NameOrder& order_;
    FilePane& files_;
    DriveBox* drives_;
    DirectoryEntries shown_;
    std::shared_ptr<const FileDescriptor> directoryFd_;
    std::uint64_t readings_ = 0;
    Position current_ = kNoPosition;
    Position selected_ = kNoPosition;
};

}  // namespace ondrilo::core
