#pragma once
// The page-building commands: the link lines of one directory and the sweep
// over a whole tree. They read the window's options live through the host,
// since the user may change them while a sweep lets events run.

#include "core/directory_pane.h"
#include "core/failure.h"
#include "core/file_pane.h"
#include "core/line_list.h"
#include "core/position.h"
#include "core/volumes.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace ondrilo::core {

enum class StatusText { AddingLinks, LinksAdded };

// How far a command has come, for a front end that shows it.
struct Progress {
    enum class Pass { Queueing, Writing } pass;
    Position done;        // queue positions expanded, or visited to write
    Position queued;      // the queue's length
    std::uint64_t links;  // link lines this command has written
};

// What the page builder needs of the program that runs it: the options,
// the status line, the warning, and a moment for pending input.
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual bool fullPath() const = 0;
    virtual void setFullPath() = 0;
    virtual bool ignoreTitles() const = 0;
    virtual bool includeSubdirectories() const = 0;
    virtual void showStatus(StatusText text) = 0;
    // The plain message box: no directory is chosen in the directory pane.
    virtual void warnNoDirectory() = 0;
    virtual void letPendingEventsRun() = 0;

    // A front end that leaves out what cannot be read answers true: the
    // file (or the directory) is skipped and the command goes on. The window
    // stops at the first failure.
    virtual bool skipUnreadable(const Failure&) { return false; }
    // After every queue position and every file; a front end may show it
    // or stop the command by throwing.
    virtual void progress(const Progress&) {}
};

class PageBuilder {
public:
    // The first pass expands the queue positions 0 to this one.
    static constexpr Position kLastExpanded = 2000;

    PageBuilder(PageHost& host, LineList& page, LineList& queue, DirectoryPane& directories, FilePane& files);
    ~PageBuilder();

    // The "Add links to HTML" command: one directory, or the tree below it.
    void addLinksCommand();
    // One link line per listed file of the file pane.
    void addLinks();
    // First pass: the queue of directories in pre-order.
    void buildQueue();
    // Queues the subdirectories of the directory at queue position `position`.
    void queueSubdirectories(Position position);
    // Second pass: a section for each queued directory that lists files.
    void writeSections();

    // Virtual file systems that the sweep never enters.
    void setVirtualPlaces(VirtualPlaces places) { virtual_ = std::move(places); }

private:
    struct Lineage;
    std::shared_ptr<const Lineage> lineageOf(const std::string& directory);
    bool shortReadIsEndIn(const std::string& directory, int folder);
    bool sweepable(Position entry, const std::string& path, const Identity& identity, const Lineage& here) const;

    PageHost& host_;
    LineList& page_;
    LineList& queue_;
    DirectoryPane& directories_;
    FilePane& files_;
    VirtualPlaces virtual_;
    // Readings of the directory pane made before the running command began:
    // a later reading is fresh enough for the command's title scans.
    std::uint64_t readingsBeforeCommand_;
    // The directories on the path to each queued one, for the loop check;
    // kept while a command runs.
    std::unordered_map<std::string, std::shared_ptr<const Lineage>> lineages_;
    std::unordered_map<dev_t, bool> shortReadIsEnd_;  // by device, while a command runs
    int commands_ = 0;
    Progress progress_{Progress::Pass::Writing, 0, 0, 0};  // of the outermost running command
};

}  // namespace ondrilo::core
