/*
 * pickableVolumes turns the mount table into the drive box's list. It keeps block-device mounts of
 * non-virtual types that lie outside system trees and are directories, and always includes "/".
 */
#include "core/browsing/volumes.h"

#include "core/path.h"

#include <algorithm>
#include <sys/stat.h>

namespace ondrilo::core {

std::vector<std::string> pickableVolumes(const std::vector<Mount>& mounts)
{
    std::vector<std::string> volumes{"/"};
    for (const Mount& m : mounts) {
        // rfind at position 0 tests for the "/dev/" prefix.
        if (m.source.rfind("/dev/", 0) != 0 || isVirtualType(m.fsType))
            continue;
        // /run is excluded except below /run/media.
        if (isUnder(m.mountPoint, "/proc") || isUnder(m.mountPoint, "/sys") || isUnder(m.mountPoint, "/dev") ||
            (isUnder(m.mountPoint, "/run") && !isUnder(m.mountPoint, "/run/media")))
            continue;
        // Containers bind single files (/etc/hosts) from a disk: not volumes.
        struct stat st {};
        // A mount point that cannot be stat'ed is skipped as well.
        if (::stat(m.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        volumes.push_back(m.mountPoint);
    }
    // unique drops only adjacent duplicates, so the sort must come first. This also removes a
    // second "/".
    std::sort(volumes.begin(), volumes.end());
    volumes.erase(std::unique(volumes.begin(), volumes.end()), volumes.end());
    return volumes;
}

}  // namespace ondrilo::core
