#include "core/sweep/page_builder.h"

#include "core/failure.h"
#include "core/page/html5_page.h"
#include "core/page/link_line.h"
#include "core/path.h"
#include "core/reading/title_scan.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace ondrilo::core {

namespace {

// No virtual places known: what a test or a host that sets none gets.
const FileSystem& unmountedFileSystem()
{
    static const SystemFileSystem fileSystem{std::vector<Mount>{}};
    return fileSystem;
}

}  // namespace

PageBuilder::PageBuilder(PageHost& host, LineList& page, SweepQueue& queue, DirectoryPane& directories, FilePane& files)
    : host_(host), page_(page), queue_(queue), directories_(directories), files_(files), walker_(directories.order()),
      fileSystem_(&unmountedFileSystem()), readingsBeforeCommand_(std::numeric_limits<std::uint64_t>::max()),
      readAhead_(std::make_unique<ReadAhead>(ReadAhead::Limits{}))
{
    setUpWaits();
}

void PageBuilder::setReadAhead(std::optional<ReadAhead::Limits> limits, std::shared_ptr<FileAccess> access)
{
    readAhead_ = limits ? std::make_unique<ReadAhead>(*limits, std::move(access)) : nullptr;
    setUpWaits();
}

void PageBuilder::setUpWaits()
{
    // The caller waits for a reader a slice at a time: a signal's
    // descriptor ends a wait at once, and between the slices pending events
    // run and a stop is seen.
    if (readAhead_)
        readAhead_->setWaiting({[this] {
            host_.letPendingEventsRun();
            stopIfRequested();
        }});
}

PageBuilder::PageBuilder(PageHost& host, PageSession& session, SweepQueue& queue, DirectoryPane& directories,
                         FilePane& files)
    : PageBuilder(host, session.page(), queue, directories, files)
{
    session_ = &session;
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
                b.shortReadIsEnd_.clear();
                b.resolved_.clear();
                b.rotates_.clear();
            }
        }
    } scope(*this);

    // The readers read the titles this page shows.
    if (readAhead_)
        readAhead_->setTitleRule(html5() ? TitleRule{true, session_->language().legacyEncoding}
                                         : TitleRule{false, std::string()});
    CommandOutcome outcome;
    try {
        if (!host_.includeSubdirectories()) {
            // One folder is a sweep of one: a stop while it waits for a
            // reader says so ("directory 1 of 1"), as a sweep's does.
            if (commands_ == 1)
                progress_ = {Progress::Pass::Writing, 1, 1, 0};
            addLinks();
        } else {
            if (commands_ == 1)
                progress_ = {Progress::Pass::Queueing, 0, 0, 0};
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

void PageBuilder::stopIfRequested()
{
    if (host_.stopRequested())
        throw Stopped{};
}

void PageBuilder::addLinks()
{
    addLinksIn(nullptr);
}

void PageBuilder::addLinksIn(const Identity* identity, std::optional<Identity> listed)
{
    host_.showStatus(StatusText::AddingLinks);
    if (files_.count() > 0) {
        const std::string directory = directories_.directory();
        // The files are opened in the directory the path names now: a
        // reading made by this command is that directory; an older one may
        // be a folder that was renamed or replaced since it was listed. The
        // command holds it open itself, since events may run while it waits
        // for a reader and move the panes.
        std::shared_ptr<const FileDescriptor> opened;
        try {
            if (directories_.readings() <= readingsBeforeCommand_) {
                FileDescriptor fresh = openDirectory(directory);
                if (!fresh.valid())
                    throwFileError(errno, directory);
                opened = std::make_shared<const FileDescriptor>(std::move(fresh));
            } else {
                opened = directories_.sharedDirectory();
                if (!opened || !opened->valid())
                    throwFileError(EBADF, directory);
            }
        } catch (const Failure& failure) {
            if (!host_.skipUnreadable(failure))
                throw;
            host_.showStatus(StatusText::LinksAdded);
            return;
        }
        const int folder = opened->get();
        const Identity here = identity ? *identity : identityOf(folder).value_or(Identity{});
        if (ownPage_)
            ownPage_->enter(here);
        // What is scanned, decided before anything is read: a name left out
        // is never opened, also not ahead of its turn.
        std::vector<std::string> names;
        names.reserve(files_.count());
        bool leadsElsewhere = false;
        for (const std::string& name : files_.entries()) {
            if (!host_.excluded(name) && !isOwnPage(folder, name)) {
                names.push_back(name);
                const Identity* target = files_.linkTarget(name);
                if (!leadsElsewhere && target && target->device != here.device)
                    leadsElsewhere = !localTarget(folder, name, target->device);
            }
        }
        const bool shortReadIsEnd = shortReadIsEndIn(here.device, folder);
        // The starts of the files are read ahead while the page is built
        // here in order; whatever is left unread when this ends is dropped.
        // A link out of this folder's file system may lead to a share or a
        // FUSE file whose read never answers: such a folder is read as one
        // on a share is.
        ReadAhead* const ahead = readAheadForPage();
        // Also where the start below fails part way (for want of memory).
        struct DropAtEnd {
            ReadAhead* ahead;
            ~DropAtEnd()
            {
                if (ahead)
                    ahead->drop();
            }
        } dropAtEnd{ahead};
        if (ahead) {
            // The readers open the folder by its path, and read in it only
            // where it leads to the one open here (a folder replaced since
            // the first pass is not the one its lineage names).
            const Identity inHand = listed ? *listed : identity ? identityOf(folder).value_or(here) : here;
            ahead->start(folder, directory, inHand, names, shortReadIsEnd, rotates(here.device) ? 1 : ~0u, writingAt_,
                         leadsElsewhere);
        }
        writeLinks(directory, folder, names, shortReadIsEnd);
    }
    host_.showStatus(StatusText::LinksAdded);
}

void PageBuilder::writeLinks(const std::string& directory, int folder, const std::vector<std::string>& names,
                             bool shortReadIsEnd)
{
    const LinkLines links(directory);
    std::optional<html5::FileLines> html5Lines;
    if (html5())
        html5Lines.emplace(directory, session_->language());
    // The relative way from the page's folder, made again only when that
    // folder changes: the folder it was made from, and the way.
    std::optional<std::string> prefixBase;
    std::string prefix;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        std::optional<std::string> title;
        FileFacts facts;
        try {
            std::optional<ScannedAhead> ahead = readAheadForPage() ? readAhead_->take(i) : std::nullopt;
            // Not read ahead, or it failed there: scanned here, where a
            // failure is told as it always was.
            if (html5Lines)
                title = html5File(folder, name, ahead, shortReadIsEnd, facts);
            else if (ahead)
                title = std::move(ahead->title);
            else if (readAhead_ && readAhead_->probing())
                title = probedScan(folder, name, shortReadIsEnd, i);
            else
                title = TitleScanner::scanFile(folder, name.c_str(), shortReadIsEnd);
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
                prefix = relativePrefix(*base, resolved(directory, folder));
            }
            page_.add(html5Lines ? html5Lines->line(prefix, name, title, facts)
                                 : links.relativeLine(prefix, name, title));
        } else if (html5Lines) {
            page_.add(
                html5Lines->line(host_.fullPath() ? html5Lines->fullPrefix() : std::string(), name, title, facts));
        } else {
            page_.add(links.line(name, host_.fullPath(), title));
        }
        ++progress_.links;
        host_.progress(progress_);
        stopIfRequested();
    }
}

std::optional<std::string> PageBuilder::probedScan(int folder, const std::string& name, bool shortReadIsEnd,
                                                   std::size_t index)
{
    TitleScanner::Cache cache = TitleScanner::Cache::Unknown;
    std::optional<std::string> title = TitleScanner::scanFile(folder, name.c_str(), shortReadIsEnd, cache);
    readAhead_->probed(index, cache);
    if (cache != TitleScanner::Cache::Missed)
        return title;
    // The scan stopped where the cache missed: the ring reads the file
    // now, else the caller's scan does.
    if (std::optional<ScannedAhead> ahead = readAhead_->take(index))
        return std::move(ahead->title);
    return TitleScanner::scanFile(folder, name.c_str(), shortReadIsEnd);
}

std::optional<std::string> PageBuilder::html5File(int folder, const std::string& name,
                                                  const std::optional<ScannedAhead>& ahead, bool shortReadIsEnd,
                                                  FileFacts& facts)
{
    // Read ahead by the page's own rule: its title, and what the file is.
    if (ahead) {
        facts = ahead->facts;
        return ahead->title;
    }
    // Only markup has a title: what the file is comes from the scan's own
    // descriptor, or from one look at its name.
    if (Html5Titles::mayHaveTitle(name))
        return html5Titles_.ofFile(folder, name.c_str(), shortReadIsEnd, session_->language().legacyEncoding, &facts);
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, 0) != 0)
        throwFileError(errno);
    facts = FileFacts::of(st);
    return std::nullopt;
}

bool PageBuilder::rotates(dev_t device)
{
    // Asked once per device, as the short-read question is.
    const auto [cached, added] = rotates_.try_emplace(device, false);
    if (added)
        cached->second = fileSystem_->rotates(device);
    return cached->second;
}

bool PageBuilder::localTarget(int folder, const std::string& name, dev_t device)
{
    // What a link leads to, on a file system of its own, is looked at
    // through a descriptor that opens nothing of the file (a FUSE file
    // system sees no open); a link that leads elsewhere by now counts as
    // leading to a share.
    if (const auto known = shortReadIsEnd_.find(device); known != shortReadIsEnd_.end())
        return known->second;
    const FileDescriptor target(::openat(folder, name.c_str(), O_PATH | O_CLOEXEC));
    struct stat st {};
    if (!target.valid() || ::fstat(target.get(), &st) != 0 || st.st_dev != device)
        return false;
    return shortReadIsEndIn(device, target.get());
}

bool PageBuilder::shortReadIsEndIn(dev_t device, int folder)
{
    // A question about the file system: asked once per device the command
    // meets.
    const auto [cached, added] = shortReadIsEnd_.try_emplace(device, true);
    if (added)
        cached->second = fileSystem_->shortReadEndsFile(folder);
    return cached->second;
}

bool PageBuilder::isOwnPage(int folder, const std::string& name) const
{
    return ownPage_ && ownPage_->is(folder, name, files_.linkTarget(name));
}

bool PageBuilder::listsAFile() const
{
    // A directory whose every file is left out has no section either.
    for (const std::string& name : files_.entries()) {
        if (!host_.excluded(name) && !isOwnPage(directories_.directoryFd(), name))
            return true;
    }
    return false;
}

}  // namespace ondrilo::core
