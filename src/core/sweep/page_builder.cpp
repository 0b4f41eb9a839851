#include "core/sweep/page_builder.h"

#include "core/failure.h"
#include "core/page/link_line.h"
#include "core/path.h"
#include "core/reading/listing.h"
#include "core/reading/mask.h"
#include "core/reading/title_scan.h"

#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace ondrilo::core {

// A directory and, through its parent, every directory on the path above it.
struct PageBuilder::Lineage {
    Identity identity;
    std::shared_ptr<const Lineage> parent;

    bool includes(const Identity& id) const
    {
        for (const Lineage* l = this; l; l = l->parent.get()) {
            if (l->identity == id)
                return true;
        }
        return false;
    }
};

namespace {

// No virtual places known: what a test or a host that sets none gets.
const FileSystem& unmountedFileSystem()
{
    static const SystemFileSystem fileSystem{std::vector<Mount>{}};
    return fileSystem;
}

}  // namespace

PageBuilder::PageBuilder(PageHost& host, LineList& page, LineList& queue, DirectoryPane& directories, FilePane& files)
    : host_(host), page_(page), queue_(queue), directories_(directories), files_(files),
      fileSystem_(&unmountedFileSystem()), readingsBeforeCommand_(std::numeric_limits<std::uint64_t>::max()),
      readAhead_(std::make_unique<ReadAhead>(ReadAhead::Limits{}))
{
}

void PageBuilder::setReadAhead(std::optional<ReadAhead::Limits> limits)
{
    readAhead_ = limits ? std::make_unique<ReadAhead>(*limits) : nullptr;
}

PageBuilder::~PageBuilder() = default;

CommandOutcome PageBuilder::addLinksCommand()
{
    // A nested command (run while the sweep lets events run) keeps its own
    // start and gives the outer one back its own when it ends.
    struct CommandScope {
        PageBuilder& b;
        std::uint64_t outerReadings;
        explicit CommandScope(PageBuilder& builder)
            : b(builder), outerReadings(std::exchange(builder.readingsBeforeCommand_, builder.directories_.readings()))
        {
            if (b.commands_++ == 0)
                b.progress_ = {Progress::Pass::Writing, 0, 0, 0};
        }
        ~CommandScope()
        {
            b.readingsBeforeCommand_ = outerReadings;
            if (--b.commands_ == 0) {
                b.lineages_.clear();
                b.shortReadIsEnd_.clear();
                b.resolved_.clear();
                b.rotates_.clear();
            }
        }
    } scope(*this);

    CommandOutcome outcome;
    try {
        if (!host_.includeSubdirectories()) {
            addLinks();
        } else {
            sweep();
            outcome.leftOut = std::move(leftOut_);
        }
    } catch (const Stopped&) {
        outcome.stopped = true;
        host_.showStatus(StatusText::Stopped);
    }
    outcome.reached = progress_;
    return outcome;
}

void PageBuilder::sweep()
{
    // The queue is emptied at the end, also when a step fails or the user
    // stops the sweep.
    struct EmptyQueueAtEnd {
        LineList& queue;
        ~EmptyQueueAtEnd() { queue.clear(); }
    } emptyAtEnd{queue_};
    // Nothing read ahead for the sweep's directories outlives it.
    struct DropAheadAtEnd {
        ReadAhead* ahead;
        ~DropAheadAtEnd()
        {
            if (ahead)
                ahead->dropAll();
        }
    } dropAheadAtEnd{readAhead_.get()};
    leftOut_ = {};
    vanished_.clear();
    expanded_ = 0;
    // A stray single click may have moved the selection off the current
    // directory; the sweep always starts below the directory shown.
    directories_.selectCurrent();
    start_ = directories_.directory();
    if (readAhead_)
        readAhead_->beginSweep();
    buildQueue();
    // Relative links are what the user asked for instead of full paths.
    if (!host_.linkBase())
        host_.setFullPath();
    writeSections();
}

void PageBuilder::stopIfRequested()
{
    if (host_.stopRequested())
        throw Stopped{};
}

void PageBuilder::addLinks()
{
    host_.showStatus(StatusText::AddingLinks);
    const std::size_t count = files_.count();
    if (count > 0) {
        const std::string directory = directories_.directory();
        // The files are opened in the directory the path names now: a
        // reading made by this command is that directory; an older one may
        // be a folder that was renamed or replaced since it was listed.
        FileDescriptor opened;
        int folder = directories_.directoryFd();
        if (directories_.readings() <= readingsBeforeCommand_) {
            try {
                opened = openDirectory(directory);
            } catch (const Failure& failure) {
                if (!host_.skipUnreadable(failure))
                    throw;
                host_.showStatus(StatusText::LinksAdded);
                return;
            }
            folder = opened.get();
        }
        const bool shortReadIsEnd = shortReadIsEndIn(directory, folder);
        const LinkLines links(directory);
        // The relative way from the page's folder, made again only when that
        // folder changes: the folder it was made from, and the way.
        std::optional<std::string> prefixBase;
        std::string prefix;
        // The starts of the files are read ahead while the page is built
        // here in order; whatever is left unread when this ends is dropped.
        ReadAhead* const ahead = readAhead_.get();
        // In a sweep the window may cross into the directories queued next.
        std::optional<SweepAhead> sweepAhead;
        if (ahead && writingAt_) {
            sweepAhead = SweepAhead{*writingAt_,
                                    [this](std::size_t position) -> std::optional<std::string> {
                                        if (position >= queue_.size())
                                            return std::nullopt;
                                        return queue_.at(static_cast<Position>(position));
                                    },
                                    [this, mask = Mask(files_.mask())](std::string_view name) {
                                        return mask.matches(name) && !host_.excluded(name);
                                    },
                                    [mask = std::make_shared<const Mask>(files_.mask())](std::string_view name) {
                                        return mask->matches(name);
                                    }};
        }
        if (ahead)
            ahead->start(folder, files_.entries(), shortReadIsEnd, rotatesIn(directory, folder) ? 1 : ~0u,
                         sweepAhead ? &*sweepAhead : nullptr);
        struct DropAtEnd {
            ReadAhead* ahead;
            ~DropAtEnd()
            {
                if (ahead)
                    ahead->drop();
            }
        } dropAtEnd{ahead};
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& name = files_.entries()[i];
            if (host_.excluded(name) || (ownPage_ && isOwnPage(folder, directory, name)))
                continue;
            std::optional<std::string> title;
            try {
                std::optional<FileStart> start = ahead ? ahead->take(i) : std::nullopt;
                if (start) {
                    title = start->scanned ? std::move(start->title) : TitleScanner::scanStarted(*start);
                } else {
                    // Not read ahead, or it failed there: scanned here, where
                    // a failure is told as it always was.
                    if (ahead)
                        ahead->beforeOwnScan(i);
                    title = TitleScanner::scanFile(folder, name.c_str(), shortReadIsEnd);
                }
            } catch (Failure& failure) {
                failure.setPath(childPath(directory, name));
                if (!host_.skipUnreadable(failure))
                    throw;
                continue;
            }
            if (host_.ignoreTitles())
                title.reset();
            const std::string* base = host_.linkBase();
            if (base && !host_.fullPath()) {
                if (prefixBase != *base) {
                    prefixBase = *base;
                    prefix = relativePrefix(*base, resolved(directory));
                }
                page_.add(links.relativeLine(prefix, name, title));
            } else {
                page_.add(links.line(name, host_.fullPath(), title));
            }
            ++progress_.links;
            host_.progress(progress_);
            stopIfRequested();
        }
    }
    host_.showStatus(StatusText::LinksAdded);
}

void PageBuilder::foresee(Position position)
{
    // The files this pass has just listed are read ahead while it lists on,
    // on a CPU that would wait for the second pass otherwise; a disk whose
    // seeks cost more than reads in flight gain keeps to this pass's reads.
    if (!readAhead_ || files_.count() == 0)
        return;
    const std::string& directory = directories_.directory();
    const auto known = lineages_.find(directory);
    const int folder = directories_.directoryFd();
    if (known == lineages_.end() || !known->second || rotatesIn(directory, folder))
        return;
    readAhead_->foresee(static_cast<std::size_t>(position), directory, known->second->identity.device,
                        known->second->identity.inode, files_.unordered(), shortReadIsEndIn(directory, folder));
}

bool PageBuilder::rotatesIn(const std::string& directory, int folder)
{
    // Asked once per device, as the short-read question is.
    dev_t device = 0;
    if (const auto known = lineages_.find(directory); known != lineages_.end() && known->second) {
        device = known->second->identity.device;
    } else {
        struct stat st {};
        if (::fstat(folder, &st) != 0)
            return false;
        device = st.st_dev;
    }
    const auto [cached, added] = rotates_.try_emplace(device, false);
    if (added)
        cached->second = fileSystem_->rotates(device);
    return cached->second;
}

bool PageBuilder::shortReadIsEndIn(const std::string& directory, int folder)
{
    // A question about the file system: asked once per device the sweep
    // meets, where the directory's device is known from queueing it.
    const auto known = lineages_.find(directory);
    if (known == lineages_.end() || !known->second)
        return fileSystem_->shortReadEndsFile(folder);
    const dev_t device = known->second->identity.device;
    const auto cached = shortReadIsEnd_.find(device);
    if (cached != shortReadIsEnd_.end())
        return cached->second;
    return shortReadIsEnd_[device] = fileSystem_->shortReadEndsFile(folder);
}

void PageBuilder::buildQueue()
{
    queue_.add(directories_.directory());
    for (Position i = 0; host_.wholeTree() || i <= kLastExpanded; ++i) {
        std::string entry;
        try {
            entry = queue_.at(i);
        } catch (const std::exception&) {
            // The normal end of the pass: the queue has no position i.
            return;
        }
        expanded_ = i + 1;
        try {
            directories_.setDirectory(entry);
            host_.letPendingEventsRun();
        } catch (const std::exception& failure) {
            // A queued directory that can no longer be entered is left out
            // alone; what is queued behind it is still swept.
            if (vanished_.insert(entry).second) {
                leftOut_.vanished.push_back(entry);
                leftOut_.vanishedReasons.emplace_back(failure.what());
            }
            stopIfRequested();
            continue;
        }
        stopIfRequested();
        if (const std::optional<unsigned> depth = host_.maxDepth(); !depth || depthBelowStart(entry) < *depth)
            queueSubdirectories(i);
        foresee(i);
        progress_ = {Progress::Pass::Queueing, i + 1, queue_.count(), progress_.links};
        host_.progress(progress_);
    }
}

std::shared_ptr<const PageBuilder::Lineage> PageBuilder::lineageOf(const std::string& directory)
{
    if (const auto known = lineages_.find(directory); known != lineages_.end())
        return known->second;
    // Not queued by this command (the start, or a directory the user moved
    // the pane to): every directory on its path, looked up once.
    std::shared_ptr<const Lineage> lineage;
    const auto add = [&](const std::string& path) {
        if (struct stat st{}; ::stat(path.c_str(), &st) == 0)
            lineage = std::make_shared<const Lineage>(Lineage{{st.st_dev, st.st_ino}, lineage});
    };
    add("/");
    for (std::size_t end = 0; directory != "/" && end != std::string::npos;) {
        end = directory.find('/', end + 1);
        add(directory.substr(0, end));
    }
    lineages_[directory] = lineage;
    return lineage;
}

void PageBuilder::queueSubdirectories(Position position)
{
    const Position selected = directories_.selected();
    if (selected < 0) {
        host_.warnNoDirectory();
        return;
    }
    const std::shared_ptr<const Lineage> here = lineageOf(directories_.directory());
    std::vector<std::string> batch;
    std::vector<std::pair<std::string, std::shared_ptr<const Lineage>>> found;
    const auto count = static_cast<Position>(directories_.entries().size());
    for (Position c = selected + 1; c < count; ++c) {
        std::string path = directories_.itemPath(c);
        const auto& item = directories_.entries()[static_cast<std::size_t>(c)];
        const bool subdirectory = item.kind == DirectoryPane::Kind::Subdirectory;
        if (subdirectory && host_.excluded(item.name))
            continue;
        const std::optional<Identity> identity = directories_.identityOf(c);
        const Sweepable verdict = identity ? sweepable(c, path, *identity, *here) : Sweepable::Unenterable;
        if (verdict == Sweepable::Unenterable && subdirectory)
            leftOut_.unenterable.push_back(path);
        if (verdict != Sweepable::Yes)
            continue;
        if (subdirectory)
            found.emplace_back(path, std::make_shared<const Lineage>(Lineage{*identity, here}));
        batch.push_back(std::move(path));
    }
    if (!batch.empty())
        queue_.insertAll(position + 1, std::move(batch));
    for (auto& [path, lineage] : found)
        lineages_.emplace(std::move(path), std::move(lineage));
}

PageBuilder::Sweepable PageBuilder::sweepable(Position entry, const std::string& path, const Identity& identity,
                                              const Lineage& here) const
{
    // Never into a virtual file system (/proc, /sys, ...), by its mount point
    // or by its device, which also catches a link or a bind mount into one.
    const VirtualPlaces& places = fileSystem_->virtualPlaces();
    if (places.mountPoints.count(path) || places.devices.count(identity.device))
        return Sweepable::Never;
    // A directory on the path being swept would repeat the tree without end:
    // a link back up, a bind mount of an ancestor, and the entries of the path
    // itself, which a selection above the current directory puts after it.
    if (here.includes(identity))
        return Sweepable::Never;
    // Linux has no "system" attribute: a folder no one may read (lost+found)
    // is what the sweep keeps out of.
    return directories_.canEnter(entry) ? Sweepable::Yes : Sweepable::Unenterable;
}

void PageBuilder::writeSections()
{
    const auto n = static_cast<Position>(queue_.size());
    for (Position i = 0; i < n; ++i) {
        const std::string entry = queue_.at(i);
        try {
            directories_.setDirectory(entry);
        } catch (const Failure& failure) {
            // Vanished or locked since it was queued: left out, and told at
            // the end, while the rest of the tree is still written.
            if (vanished_.insert(entry).second) {
                leftOut_.vanished.push_back(entry);
                leftOut_.vanishedReasons.emplace_back(failure.what());
            }
            stopIfRequested();
            continue;
        }
        progress_ = {Progress::Pass::Writing, i + 1, n, progress_.links};
        host_.progress(progress_);
        stopIfRequested();
        // Past the bound the first pass did not look below a directory: what
        // the pane shows below it now is what the page lacks.
        if (i >= expanded_ && directories_.hasSubdirectories())
            leftOut_.unexpanded.push_back(directories_.directory());
        if (!listsAFile())
            continue;
        const std::string* base = host_.linkBase();
        page_.add(sectionLine(base && !host_.fullPath() ? relativeName(*base, resolved(directories_.directory()))
                                                        : directories_.directory()));
        struct WritingAt {
            std::optional<std::size_t>& at;
            ~WritingAt() { at.reset(); }
        } writingAt{writingAt_};
        writingAt_ = static_cast<std::size_t>(i);
        addLinks();
        host_.letPendingEventsRun();
        stopIfRequested();
    }
}

const std::string& PageBuilder::resolved(const std::string& directory)
{
    auto [known, added] = resolved_.try_emplace(directory);
    if (added) {
        // Links are compared with the page's folder in one form.
        known->second = resolvedPath(directory);
    }
    return known->second;
}

bool PageBuilder::isOwnPage(int folder, const std::string& directory, const std::string& name)
{
    // Only a file of the page's name (or of the link's that -o named) can be
    // it: the page itself, or the same file under another path to its folder.
    const std::vector<std::string>& names = ownPage_->names;
    if (std::find(names.begin(), names.end(), name) == names.end())
        return false;
    if (ownPage_->identity) {
        struct stat st {};
        return ::fstatat(folder, name.c_str(), &st, 0) == 0 && Identity{st.st_dev, st.st_ino} == *ownPage_->identity;
    }
    return name == names.front() && resolved(directory) == ownPage_->folder;
}

bool PageBuilder::listsAFile()
{
    // A directory whose every file is left out has no section either.
    const std::string& directory = directories_.directory();
    for (const std::string& name : files_.entries()) {
        if (!host_.excluded(name) && !(ownPage_ && isOwnPage(directories_.directoryFd(), directory, name)))
            return true;
    }
    return false;
}

unsigned PageBuilder::depthBelowStart(const std::string& directory) const
{
    // Queued directories are paths below the start: one level per name.
    if (directory.size() <= start_.size())
        return 0;
    const std::string_view below = std::string_view(directory).substr(start_.size());
    const auto slashes = static_cast<unsigned>(std::count(below.begin(), below.end(), '/'));
    return start_ == "/" ? slashes + 1 : slashes;
}

}  // namespace ondrilo::core
