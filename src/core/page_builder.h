#pragma once
// The page-building commands: the link lines of one directory and the sweep
// over a whole tree. They read the window's options live through the host,
// since the user may change them while a sweep lets events run.

#include "core/browsing.h"
#include "core/line_list.h"
#include "core/volumes.h"

#include <optional>
#include <set>
#include <sys/types.h>

namespace ondrilo::core {

enum class StatusText { AddingLinks, LinksAdded };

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
};

class PageBuilder {
public:
    // The first pass expands the queue positions 0 to this one.
    static constexpr long long kLastExpanded = 2000;

    PageBuilder(PageHost& host, LineList& page, LineList& queue, DirectoryPane& directories, FilePane& files);

    // The "Add links to HTML" command: one directory, or the tree below it.
    void addLinksCommand();
    // One link line per listed file of the file pane.
    void addLinks();
    // First pass: the queue of directories in pre-order.
    void buildQueue();
    // Queues the subdirectories of the directory at queue position `position`.
    void queueSubdirectories(long long position);
    // Second pass: a section for each queued directory that lists files.
    void writeSections();

    // Virtual file systems that the sweep never enters.
    void setVirtualPlaces(VirtualPlaces places) { virtual_ = std::move(places); }

private:
    using Ancestors = std::set<std::pair<dev_t, ino_t>>;
    Ancestors ancestorsOfCurrentDirectory() const;
    bool sweepable(long long entry, const std::string& path, std::optional<Ancestors>& ancestors) const;

    PageHost& host_;
    LineList& page_;
    LineList& queue_;
    DirectoryPane& directories_;
    FilePane& files_;
    VirtualPlaces virtual_;
};

}  // namespace ondrilo::core
