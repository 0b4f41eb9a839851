#pragma once
// What the file system is like where a command goes: which places are
// virtual file systems that a sweep never enters, whether a short read ends
// a file there, whether a device spins. Gathered in this one small part so
// a test can fake what the machine it runs on lacks.

#include "core/reading/mounts.h"

#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrilo::core {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The virtual file systems (/proc, /sys, ...): the topmost mount at each
    // path only, so a disk mounted over an automount point is a disk.
    virtual const VirtualPlaces& virtualPlaces() const = 0;
    // Whether a regular file in the directory open as directoryFd reads
    // short only at its end: so on the local disk and memory file systems;
    // FUSE with direct I/O, procfs and some network file systems return
    // short reads mid-file.
    virtual bool shortReadEndsFile(int directoryFd) const = 0;
    // Whether the device is a spinning disk, whose seeks cost; false when
    // that cannot be told.
    virtual bool rotates(dev_t device) const = 0;
};

// This machine's file systems, as /proc/self/mountinfo, statfs and /sys
// tell them. The mount table is read the first time it is asked for: a run
// that meets no subdirectory (one folder, an empty one) never reads it.
class SystemFileSystem final : public FileSystem {
public:
    using MountTable = std::function<std::vector<Mount>()>;
    // `readTable` gives the mounts (a test counts its calls); `blockDevices`:
    // where the kernel lists block devices by number (a test gives a tree of
    // its own).
    explicit SystemFileSystem(MountTable readTable = readMounts, std::string blockDevices = "/sys/dev/block");
    // These mounts in place of the machine's.
    explicit SystemFileSystem(std::vector<Mount> mounts, std::string blockDevices = "/sys/dev/block");

    const std::vector<Mount>& mounts() const { return table().mounts; }
    const VirtualPlaces& virtualPlaces() const override { return table().virtualPlaces; }
    bool shortReadEndsFile(int directoryFd) const override;
    bool rotates(dev_t device) const override;

private:
    struct Table {
        std::vector<Mount> mounts;
        VirtualPlaces virtualPlaces;
    };
    const Table& table() const;

    MountTable readTable_;
    std::string blockDevices_;
    mutable std::once_flag read_;
    mutable Table table_;
};

}  // namespace ondrilo::core
