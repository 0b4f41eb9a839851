#include "core/sweep/walker.h"

#include "core/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrilo::core {

std::shared_ptr<const Lineage> Walker::lineageOf(const SweepQueue::Entry& entry)
{
    if (entry.lineage)
        return entry.lineage;
    // Every directory on its path, each looked up once.
    std::shared_ptr<const Lineage> lineage;
    const auto add = [&](const std::string& path) {
        if (struct stat st{}; ::stat(path.c_str(), &st) == 0)
            lineage = std::make_shared<const Lineage>(Lineage{{st.st_dev, st.st_ino}, lineage});
    };
    const std::string& directory = entry.path;
    add("/");
    for (std::size_t end = 0; directory != "/" && end != std::string::npos;) {
        end = directory.find('/', end + 1);
        add(directory.substr(0, end));
    }
    return lineage;
}

Walker::Folder Walker::read(const SweepQueue::Entry& entry, const std::string& mask, const Excluded& excluded,
                            bool expand) const
{
    Folder folder{listDirectory(entry.path, Mask(mask)), {}, {}, nullptr};
    std::vector<std::string>& names = folder.listing.subdirectories;
    order_.sort(names);
    folder.lineage = lineageOf(entry);
    if (!expand)
        return folder;
    const std::shared_ptr<const Lineage>& here = folder.lineage;
    const int fd = folder.listing.directory.get();
    for (const std::string& name : names) {
        if (excluded && excluded(name))
            continue;
        std::string path = childPath(entry.path, name);
        // The directory a name leads to, links followed; one that is gone
        // or no directory now cannot be entered.
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) {
            folder.unenterable.push_back(std::move(path));
            continue;
        }
        const Identity identity{st.st_dev, st.st_ino};
        if (!sweepable(path, identity, here.get()))
            continue;
        if (::faccessat(fd, name.c_str(), R_OK | X_OK, 0) != 0) {
            // Linux has no "system" attribute: a folder no one may read
            // (lost+found) is what the sweep keeps out of.
            folder.unenterable.push_back(std::move(path));
            continue;
        }
        folder.below.push_back(
            {std::move(path), std::make_shared<const Lineage>(Lineage{identity, here}), entry.depth + 1});
    }
    return folder;
}

bool Walker::stillSweepable(const SweepQueue::Entry& entry, const Listing& listing,
                            std::optional<Identity>& listed) const
{
    listed = identityOf(listing.directory.get());
    if (!entry.lineage || !listed)
        return true;
    const Identity now = *listed;
    return now == entry.lineage->identity || sweepable(entry.path, now, entry.lineage->parent.get());
}

bool Walker::sweepable(const std::string& path, const Identity& identity, const Lineage* here) const
{
    // Never into a virtual file system (/proc, /sys, ...), by its mount point
    // or by its device, which also catches a link or a bind mount into one.
    if (fileSystem_) {
        const VirtualPlaces& places = fileSystem_->virtualPlaces();
        if (places.mountPoints.count(path) || places.devices.count(identity.device))
            return false;
    }
    // A directory on the path being swept would repeat the tree without end:
    // a link back up, a bind mount of an ancestor.
    return !(here && here->includes(identity));
}

}  // namespace ondrilo::core
