/*
 * The file pane holds one directory's listed names and its link targets. show replaces them and
 * marks them unsorted, and entries sorts them through NameOrder only when first read. setMask and
 * reread fetch a new listing through listDirectory and pass it to show.
 */
#include "core/browsing/file_pane.h"

#include "core/reading/listing.h"

namespace ondrilo::core {

const std::vector<std::string>& FilePane::entries() const
{
    // The sort runs lazily inside a const getter, which is why entries_ and sorted_ are mutable.
    if (!sorted_) {
        order_.sort(entries_);
        sorted_ = true;
    }
    return entries_;
}

const Identity* FilePane::linkTarget(const std::string& name) const
{
    if (linkTargets_.empty())
        return nullptr;
    const auto found = linkTargets_.find(name);
    return found == linkTargets_.end() ? nullptr : &found->second;
}

void FilePane::show(std::string directory, std::vector<std::string> names,
                    std::unordered_map<std::string, Identity> linkTargets)
{
    directory_ = std::move(directory);
    entries_ = std::move(names);
    linkTargets_ = std::move(linkTargets);
    sorted_ = false;
    // changed fires before any sort, so a listener that reads entries() triggers it.
    if (changed)
        changed();
}

void FilePane::setMask(std::string mask)
{
    // An unchanged mask skips the re-read.
    if (mask == mask_)
        return;
    mask_ = std::move(mask);
    reread();
}

void FilePane::reread()
{
    // Until a directory has been shown, there is nothing to re-read.
    if (directory_.empty())
        return;
    Listing listing = listDirectory(directory_, Mask(mask_));
    show(directory_, std::move(listing.files), std::move(listing.linkTargets));
}

}  // namespace ondrilo::core
