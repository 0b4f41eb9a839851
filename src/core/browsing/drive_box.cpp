/*
 * DriveBox keeps the index of the volume that holds the directory pane's current directory, and
 * remembers the last directory seen on each volume. follow updates both on every move. destination
 * then sends a chosen volume back to its remembered directory.
 */
#include "core/browsing/drive_box.h"

#include "core/path.h"

namespace ondrilo::core {

void DriveBox::follow(const std::string& directory)
{
    // The volume holding the directory is the longest mount point above it.
    int best = -1;
    // Of the volumes for which isUnder holds, the longest wins. If both "/" and "/home" hold
    // "/home/a", "/home" is selected.
    for (std::size_t i = 0; i < volumes_.size(); ++i) {
        const std::string& v = volumes_[i];
        if (isUnder(directory, v) && (best < 0 || v.size() > volumes_[static_cast<std::size_t>(best)].size()))
            best = static_cast<int>(i);
    }
    // A directory on no listed volume leaves the memory unchanged and sets the selection to -1.
    if (best >= 0)
        lastDirectory_[volumes_[static_cast<std::size_t>(best)]] = directory;
    // changed fires only when the index changes, not on every move within one volume.
    if (best != selected_) {
        selected_ = best;
        if (changed)
            changed();
    }
}

std::string DriveBox::destination(int index) const
{
    // An index outside the list gives an empty string.
    if (index < 0 || static_cast<std::size_t>(index) >= volumes_.size())
        return {};
    const std::string& volume = volumes_[static_cast<std::size_t>(index)];
    const auto last = lastDirectory_.find(volume);
    return last == lastDirectory_.end() ? volume : last->second;
}

}  // namespace ondrilo::core
