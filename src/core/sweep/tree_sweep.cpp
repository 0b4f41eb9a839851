// The sweep of a tree: its first pass queues the folders (and hands their
// listings to the read-ahead), its second writes a section for each folder
// that has files, in queue order.
#include "core/sweep/page_builder.h"

#include "core/failure.h"
#include "core/page/html5_page.h"
#include "core/page/link_line.h"
#include "core/path.h"
#include "core/reading/listing.h"

#include <sys/stat.h>

namespace ondrilo::core {

void PageBuilder::sweep()
{
    // The queue is emptied at the end, also when a step fails or the user
    // stops the sweep.
    struct EmptyQueueAtEnd {
        SweepQueue& queue;
        ~EmptyQueueAtEnd() { queue.clear(); }
    } emptyAtEnd{queue_};
    // Nothing read ahead for the sweep's directories outlives it.
    struct DropAheadAtEnd {
        ReadAhead* ahead;
        ~DropAheadAtEnd()
        {
            if (ahead)
                ahead->endSweep();
        }
    } dropAheadAtEnd{readAhead_.get()};
    leftOut_ = {};
    vanished_.clear();
    expanded_ = 0;
    buildQueue();
    // Relative links are what the user asked for instead of full paths.
    if (!host_.linkBase())
        host_.setFullPath();
    writeSections();
}

void PageBuilder::foresee(Position position, const std::string& path, const Lineage* lineage, const Listing& listing)
{
    // The files this pass has just listed are read ahead while it lists on,
    // on a CPU that would wait for the second pass otherwise; a disk whose
    // seeks cost more than reads in flight gain keeps to this pass's reads.
    if (!readAheadForPage() || listing.files.empty() || !lineage)
        return;
    // The readers find the folder by its path, and read in it only where it
    // is still the one listed here (which a mount made at its first open
    // since, or a folder replaced since its parent was read, is not). What
    // is asked about its file system and the page is asked of that folder.
    const Identity listed = identityOf(listing.directory.get()).value_or(lineage->identity);
    if (rotates(listed.device))
        return;
    // A name left out is never opened, also not ahead of its turn, nor is
    // the page itself.
    std::vector<std::string> names;
    names.reserve(listing.files.size());
    for (const std::string& name : listing.files) {
        if (!host_.excluded(name) && !(ownPage_ && ownPage_->namedIn(listed, name)))
            names.push_back(name);
    }
    readAhead_->foresee(static_cast<std::size_t>(position), path, listed, std::move(names),
                        shortReadIsEndIn(listed.device, listing.directory.get()));
}

void PageBuilder::leaveOut(const std::string& path, const Failure& failure)
{
    // Vanished or locked since it was queued: left out, and told at the end,
    // while the rest of the tree is still swept.
    if (vanished_.insert(path).second) {
        leftOut_.vanished.push_back(path);
        leftOut_.vanishedReasons.emplace_back(failure.what());
    }
}

void PageBuilder::buildQueue()
{
    queue_.add(directories_.directory());
    const Walker::Excluded excluded = [this](std::string_view name) { return host_.excluded(name); };
    for (Position i = 0; host_.wholeTree() || i <= kLastExpanded; ++i) {
        const SweepQueue::Entry* taken = queue_.take(i);
        if (!taken)
            return;  // the normal end of the pass: the queue has no position i
        // A copy: a nested command may change the queue at the events point.
        const SweepQueue::Entry entry = *taken;
        expanded_ = i + 1;
        const std::optional<unsigned> depth = host_.maxDepth();
        std::optional<Walker::Folder> folder;
        try {
            folder = walker_.read(entry, files_.mask(), excluded, !depth || entry.depth < *depth);
        } catch (const Failure& failure) {
            leaveOut(entry.path, failure);
            stopIfRequested();
            continue;
        }
        foresee(i, entry.path, folder->lineage.get(), folder->listing);
        // The panes show where the sweep is; what the user does with them
        // at the events point changes nothing of what is swept.
        directories_.showListing(entry.path, std::move(folder->listing), true);
        host_.letPendingEventsRun();
        stopIfRequested();
        for (std::string& path : folder->unenterable)
            leftOut_.unenterable.push_back(std::move(path));
        queue_.insertBehind(i, std::move(folder->below));
        progress_ = {Progress::Pass::Queueing, i + 1, static_cast<Position>(queue_.size()), progress_.links};
        host_.progress(progress_);
    }
}

void PageBuilder::writeSections()
{
    const auto n = static_cast<Position>(queue_.size());
    for (Position i = 0; i < n; ++i) {
        const SweepQueue::Entry entry = queue_.at(i);
        bool below = false;
        std::optional<Identity> listed;
        try {
            Walker::Folder folder = walker_.read(entry, files_.mask(), nullptr, false);
            // Replaced since the first pass queued it (a link to /proc, or
            // back up the tree, where the folder stood): the rules hold for
            // what stands there now.
            if (!walker_.stillSweepable(entry, folder.listing, listed))
                continue;
            below = !folder.listing.subdirectories.empty();
            directories_.showListing(entry.path, std::move(folder.listing), true);
        } catch (const Failure& failure) {
            leaveOut(entry.path, failure);
            stopIfRequested();
            continue;
        }
        progress_ = {Progress::Pass::Writing, i + 1, n, progress_.links};
        host_.progress(progress_);
        stopIfRequested();
        // Past the bound the first pass did not look below a directory: what
        // the pane shows below it now is what the page lacks.
        if (i >= expanded_ && below)
            leftOut_.unexpanded.push_back(directories_.directory());
        // What stands there now is what its files are read from (a folder
        // replaced since the first pass queued it is another one): the
        // page's own folder, and its file system, are asked about it.
        const Identity* const here = listed ? &*listed : entry.lineage ? &entry.lineage->identity : nullptr;
        if (ownPage_) {
            struct stat st {};
            if (here)
                ownPage_->enter(*here);
            else if (::fstat(directories_.directoryFd(), &st) == 0)
                ownPage_->enter({st.st_dev, st.st_ino});
        }
        if (!listsAFile())
            continue;
        const std::string* base = host_.linkBase();
        const std::string path =
            base && !host_.fullPath()
                ? relativeName(*base, resolved(directories_.directory(), directories_.directoryFd()))
                : directories_.directory();
        page_.add(html5() ? html5::sectionLine(path) : sectionLine(path));
        struct WritingAt {
            std::optional<std::size_t>& at;
            ~WritingAt() { at.reset(); }
        } writingAt{writingAt_};
        writingAt_ = static_cast<std::size_t>(i);
        addLinksIn(here, listed);
        host_.letPendingEventsRun();
        stopIfRequested();
    }
}

const std::string& PageBuilder::resolved(const std::string& directory, int folder)
{
    auto [known, added] = resolved_.try_emplace(directory);
    if (added) {
        // Links are compared with the page's folder in one form.
        known->second = resolvedPath(directory, folder);
    }
    return known->second;
}

}  // namespace ondrilo::core
