#include "core/reading/file_system.h"

#include "core/file_descriptor.h"

#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <string_view>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ondrilo::core {
namespace {

// The first character of a small file, as the kernel's attribute files
// hold one: read with the system's calls, not a stream, whose first use
// sets up the C++ locale.
bool firstCharacter(const std::string& path, char& character)
{
    const FileDescriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    char text[16];
    const ssize_t n = in.valid() ? ::read(in.get(), text, sizeof text) : -1;
    for (ssize_t i = 0; i < n; ++i) {
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n') {
            character = text[i];
            return true;
        }
    }
    return false;
}

}  // namespace

SystemFileSystem::SystemFileSystem(MountTable readTable, std::string blockDevices)
    : readTable_(std::move(readTable)), blockDevices_(std::move(blockDevices))
{
}

SystemFileSystem::SystemFileSystem(std::vector<Mount> mounts, std::string blockDevices)
    : SystemFileSystem([mounts = std::move(mounts)]() mutable { return std::move(mounts); }, std::move(blockDevices))
{
}

const SystemFileSystem::Table& SystemFileSystem::table() const
{
    std::call_once(read_, [this] {
        table_.mounts = readTable_();
        table_.virtualPlaces = core::virtualPlaces(table_.mounts);
    });
    return table_;
}

bool SystemFileSystem::shortReadEndsFile(int directoryFd) const
{
    // The file systems whose regular files are read from a local page cache
    // or memory: a read there returns less than asked only at the end.
    struct statfs fs {};
    if (::fstatfs(directoryFd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case 0x2011BAB0UL:  // exFAT
    case 0x15013346UL:  // UDF
    case 0x3153464aUL:  // JFS
    case 0x2fc12fc1UL:  // ZFS
        return true;
    default:
        return false;
    }
}

bool SystemFileSystem::rotates(dev_t device) const
{
    // A partition has no queue of its own: its disk's is one folder up.
    const std::string block = blockDevices_ + "/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (const char* disk : {"", "/.."}) {
        char flag = 0;
        if (!firstCharacter(block + disk + "/queue/rotational", flag))
            continue;
        // A virtual machine's virtio disk says it rotates whatever stands
        // behind it (the driver never learns): that tells nothing. Measured
        // on one, reads in flight halve a cold sweep's time.
        char driver[PATH_MAX];
        const ssize_t n = ::readlink((block + disk + "/device/driver").c_str(), driver, sizeof driver);
        if (n > 0 && static_cast<std::size_t>(n) < sizeof driver) {
            const std::string_view target(driver, static_cast<std::size_t>(n));
            if (target.substr(target.rfind('/') + 1) == "virtio_blk")
                return false;
        }
        return flag == '1';
    }
    return false;
}

}  // namespace ondrilo::core
