#include "core/page_builder.h"

#include "core/failure.h"
#include "core/link_line.h"
#include "core/title_scan.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrilo::core {

PageBuilder::PageBuilder(PageHost& host, LineList& page, LineList& queue, DirectoryPane& directories,
                         FilePane& files)
    : host_(host), page_(page), queue_(queue), directories_(directories), files_(files)
{
}

void PageBuilder::addLinksCommand()
{
    if (!host_.includeSubdirectories()) {
        addLinks();
        return;
    }
    // The queue is emptied at the end, also when a step fails.
    struct EmptyQueueAtEnd {
        LineList& queue;
        ~EmptyQueueAtEnd() { queue.clear(); }
    } emptyAtEnd{queue_};
    // A stray single click may have moved the selection off the current
    // directory; the sweep always starts below the directory shown.
    directories_.selectCurrent();
    buildQueue();
    host_.setFullPath();
    writeSections();
}

void PageBuilder::addLinks()
{
    host_.showStatus(StatusText::AddingLinks);
    const std::size_t count = files_.count();
    if (count > 0) {
        const std::string directory = directories_.directory();
        const int folder = files_.directoryFd();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& name = files_.entries()[i];
            std::optional<std::string> title = TitleScanner::scanFile(folder, name.c_str());
            if (host_.ignoreTitles())
                title.reset();
            page_.add(linkLine(directory, name, host_.fullPath(), title));
        }
    }
    host_.showStatus(StatusText::LinksAdded);
}

void PageBuilder::buildQueue()
{
    queue_.add(directories_.directory());
    for (long long i = 0; i <= kLastExpanded; ++i) {
        try {
            const std::string entry = queue_.at(i);
            directories_.setDirectory(entry);
            host_.letPendingEventsRun();
        } catch (const std::exception&) {
            // The normal end of the pass: the queue has no position i, or a
            // queued directory can no longer be entered.
            return;
        }
        queueSubdirectories(i);
    }
}

void PageBuilder::queueSubdirectories(long long position)
{
    const int selected = directories_.selected();
    if (selected < 0) {
        host_.warnNoDirectory();
        return;
    }
    std::optional<Ancestors> ancestors;  // found only when a link needs them
    std::vector<std::string> batch;
    const auto count = static_cast<long long>(directories_.entries().size());
    for (long long c = selected + 1; c < count; ++c) {
        std::string path = directories_.itemPath(c);
        if (sweepable(c, path, ancestors))
            batch.push_back(std::move(path));
    }
    if (!batch.empty())
        queue_.insertAll(position + 1, std::move(batch));
}

PageBuilder::Ancestors PageBuilder::ancestorsOfCurrentDirectory() const
{
    // The directories on the path to the one just entered, itself included.
    Ancestors ancestors;
    const std::string& here = directories_.directory();
    for (std::size_t end = 0;;) {
        end = here.find('/', end + 1);
        const std::string prefix = end == std::string::npos ? here : here.substr(0, end);
        struct stat st {};
        if (::stat(prefix.c_str(), &st) == 0)
            ancestors.insert({st.st_dev, st.st_ino});
        if (end == std::string::npos)
            break;
    }
    if (struct stat root {}; ::stat("/", &root) == 0)
        ancestors.insert({root.st_dev, root.st_ino});
    return ancestors;
}

bool PageBuilder::sweepable(long long entry, const std::string& path, std::optional<Ancestors>& ancestors) const
{
    if (virtual_.mountPoints.count(path))
        return false;
    // The pane's directory is open: look its entries up from there rather
    // than walking the whole path again.
    const int folder = files_.directory() == directories_.directory() ? files_.directoryFd() : AT_FDCWD;
    const std::string& name = directories_.entries()[static_cast<std::size_t>(entry)].name;
    const char* relative = folder == AT_FDCWD ? path.c_str() : name.c_str();
    if (directories_.isLink(entry)) {
        // A link back to a directory on the path would repeat the tree
        // without end; a link into a virtual file system is left out too.
        struct stat st {};
        if (::fstatat(folder, relative, &st, 0) == 0) {
            if (!ancestors)
                ancestors = ancestorsOfCurrentDirectory();
            if (ancestors->count({st.st_dev, st.st_ino}) || virtual_.devices.count(st.st_dev))
                return false;
        }
    }
    // Linux has no "system" attribute: a folder no one may read (lost+found)
    // is what the sweep keeps out of.
    return ::faccessat(folder, relative, R_OK | X_OK, 0) == 0;
}

void PageBuilder::writeSections()
{
    const auto n = static_cast<long long>(queue_.size());
    for (long long i = 0; i < n; ++i) {
        const std::string entry = queue_.at(i);
        directories_.setDirectory(entry);
        if (files_.count() == 0)
            continue;
        page_.add(sectionLine(directories_.directory()));
        addLinks();
        host_.letPendingEventsRun();
    }
}

}  // namespace ondrilo::core
