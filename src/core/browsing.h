#pragma once
// The models of the four browsing controls: drive box, directory pane, filter
// box and file pane. They read the file system and hold what the window
// shows; the Qt views only draw them.

#include "core/file_descriptor.h"
#include "core/name_order.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ondrilo::core {

// Joins a path to the base directory when it is relative and removes ".",
// ".." and repeated or trailing "/" without resolving symbolic links, so the
// path stays the one the user reached. The root is "/".
std::string normalisePath(std::string_view base, std::string_view path);

// One or more patterns separated by ";", with * and ?, matched without
// regard to case; "*.*" matches every name, also one without a dot.
class Mask {
public:
    explicit Mask(std::string_view text);
    bool matches(std::string_view name) const;

private:
    std::vector<std::string> patterns_;
    bool all_ = false;
};

// Names directly in `directory`, dot-names left out. Directories include
// symbolic links to directories; files are regular files and links to them.
// A directory that cannot be read raises the file-error message.
struct Listing {
    FileDescriptor directory;  // kept open, so the listed files are opened from it
    std::vector<std::string> subdirectories;
    std::vector<std::string> linkedSubdirectories;  // those that are symbolic links
    std::vector<std::string> files;
};
// Both kinds of name from one reading of the directory.
Listing listDirectory(const std::string& directory, const Mask& mask);

class FilePane {
public:
    explicit FilePane(const NameOrder& order) : order_(order) {}

    const std::string& directory() const { return directory_; }
    // The directory the entries were read from, open; -1 before any reading.
    int directoryFd() const { return directoryFd_.get(); }
    const std::string& mask() const { return mask_; }
    const std::vector<std::string>& entries() const { return entries_; }
    std::size_t count() const { return entries_.size(); }

    // A changed mask re-reads the directory.
    void setMask(std::string mask);
    void reread();
    // Used by the directory pane, which has read the names already.
    void show(std::string directory, FileDescriptor opened, std::vector<std::string> names);

    std::function<void()> changed;

private:
    const NameOrder& order_;
    std::string directory_;
    FileDescriptor directoryFd_;
    std::string mask_ = "*.*";
    std::vector<std::string> entries_;
};

class DriveBox {
public:
    explicit DriveBox(std::vector<std::string> volumes);

    const std::vector<std::string>& volumes() const { return volumes_; }
    int selected() const { return selected_; }
    // Selects the volume holding the directory and remembers the directory.
    void follow(const std::string& directory);
    // Where the directory pane goes when the volume is chosen: the last
    // directory shown on it, or its mount point the first time.
    std::string destination(int index) const;

    std::function<void()> changed;

private:
    std::vector<std::string> volumes_;
    std::map<std::string, std::string> lastDirectory_;
    int selected_ = -1;
};

class DirectoryPane {
public:
    enum class Kind { Root, Path, Current, Subdirectory };
    struct Entry {
        std::string name;  // the last name of the entry's path ("/" for the root)
        Kind kind;
        int depth;
    };

    DirectoryPane(const NameOrder& order, FilePane& files, DriveBox* drives = nullptr);

    // The first directory shown: `directory` if it can be read, else "/".
    void start(std::string_view directory);

    const std::string& directory() const { return directory_; }
    // Empty or equal to the current path: nothing happens. Otherwise the pane
    // moves there and the file pane follows; a directory that cannot be read
    // raises the file-error message and leaves both panes as they were.
    void setDirectory(std::string_view directory);
    void refresh();

    const std::vector<Entry>& entries() const { return entries_; }
    int selected() const { return selected_; }
    void select(int index);
    int currentEntry() const { return current_; }
    void selectCurrent() { select(current_); }
    // The path an entry stands for; past the end, empty.
    std::string itemPath(long long index) const;
    // A subdirectory entry reached through a symbolic link.
    bool isLink(long long index) const;

    std::function<void()> changed;
    std::function<void()> selectionChanged;

private:
    void show(std::string directory, Listing listing);

    const NameOrder& order_;
    FilePane& files_;
    DriveBox* drives_;
    std::string directory_;
    std::vector<Entry> entries_;
    std::vector<std::string> links_;  // sorted names of the linked subdirectories
    int current_ = -1;
    int selected_ = -1;
};

// The filter box: descriptions and masks in turn, separated by "|".
class FilterBox {
public:
    struct Entry {
        std::string description;
        std::string mask;
    };

    explicit FilterBox(FilePane& files) : files_(files) {}

    const std::string& filter() const { return filter_; }
    // A text that differs (without regard to case) rebuilds the entries,
    // selects the first and applies its mask; an equal text changes nothing.
    void setFilter(std::string_view text);
    const std::vector<Entry>& entries() const { return entries_; }
    int selected() const { return selected_; }
    void choose(int index);

    std::function<void()> changed;

private:
    FilePane& files_;
    std::string filter_;
    std::vector<Entry> entries_;
    int selected_ = -1;
};

}  // namespace ondrilo::core
