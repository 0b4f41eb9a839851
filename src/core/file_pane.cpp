/*
 * This file pane sorts eagerly: reread sorts the fresh listing before show. show stores the names
 * in the order given.
 */
#include "core/file_pane.h"

#include "core/listing.h"

namespace ondrilo::core {

void FilePane::show(std::string directory, std::vector<std::string> names)
{
    directory_ = std::move(directory);
    entries_ = std::move(names);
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
    // Names reaching the pane through show directly are not sorted here.
    order_.sort(listing.files);
    show(directory_, std::move(listing.files));
}

}  // namespace ondrilo::core
