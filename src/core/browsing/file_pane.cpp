#include "core/browsing/file_pane.h"

#include "core/reading/listing.h"

namespace ondrilo::core {

const std::vector<std::string>& FilePane::entries() const
{
    if (!sorted_) {
        order_.sort(entries_);
        sorted_ = true;
    }
    return entries_;
}

void FilePane::show(std::string directory, std::vector<std::string> names)
{
    directory_ = std::move(directory);
    entries_ = std::move(names);
    sorted_ = false;
    if (changed)
        changed();
}

void FilePane::setMask(std::string mask)
{
    if (mask == mask_)
        return;
    mask_ = std::move(mask);
    reread();
}

void FilePane::reread()
{
    if (directory_.empty())
        return;
    Listing listing = listDirectory(directory_, Mask(mask_));
    show(directory_, std::move(listing.files));
}

}  // namespace ondrilo::core
