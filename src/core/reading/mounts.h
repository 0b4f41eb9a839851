#pragma once
// The mount table: what is mounted where, and which mounts are virtual file
// systems (/proc, /sys, ...) that a sweep never enters.

#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ondrilo::core {

struct Mount {
    int id = 0;
    int parent = 0;
    std::string mountPoint;
    std::string fsType;
    std::string source;
    dev_t device = 0;
};

// Parses the text of /proc/self/mountinfo.
std::vector<Mount> parseMountInfo(std::string_view text);
// Whether another mount stands on top of this one at the same path.
bool isCovered(const Mount& mount, const std::vector<Mount>& mounts);
std::vector<Mount> readMounts();
// A file system made by the kernel rather than kept on a device.
bool isVirtualType(const std::string& type);

// The virtual file systems (/proc, /sys, /dev, /run and the like): their
// devices and their mount points. Only the topmost mount at a path counts:
// a disk mounted over an automount point is a disk.
struct VirtualPlaces {
    std::set<dev_t> devices;
    std::set<std::string> mountPoints;
};
VirtualPlaces virtualPlaces(const std::vector<Mount>& mounts);

}  // namespace ondrilo::core
