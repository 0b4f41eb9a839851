/*
 * Reads a directory's entries in one pass of getdents64 into a Listing, leaving out every name
 * that begins with a dot and sorting the rest into subdirectories and mask-matched files. Entries
 * the directory reports as a link or as of unknown kind are looked up with fstatat relative to the
 * still-open descriptor, so a link counts as what it leads to. The device and inode of such a file
 * are kept in linkTargets, and the descriptor stays in the Listing for later lookups relative to
 * it.
 */
#include "core/reading/listing.h"

#include "core/failure.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrilo::core {
namespace {

enum class EntryType { Directory, File, Other };

EntryType typeOf(int dirFd, unsigned char type, const char* name, Identity& target)
{
    switch (type) {
    case DT_DIR:
        return EntryType::Directory;
    case DT_REG:
        return EntryType::File;
    case DT_LNK:
    case DT_UNKNOWN: {
        // A link counts as what it points to; a broken one as nothing.
        struct stat st {};
        // Flag 0 follows the link, so a broken link or an entry removed since the read fails here
        // and is left out of the listing.
        if (::fstatat(dirFd, name, &st, 0) != 0)
            return EntryType::Other;
        target = {st.st_dev, st.st_ino};
        if (S_ISDIR(st.st_mode))
            return EntryType::Directory;
        if (S_ISREG(st.st_mode))
            return EntryType::File;
        return EntryType::Other;
    }
    default:
        return EntryType::Other;
    }
}

}  // namespace

FileDescriptor openDirectory(const std::string& directory)
{
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        throwFileError(errno, directory);
    return dir;
}

Listing listDirectory(const std::string& directory, const Mask& mask)
{
    // One pass of large getdents64 calls over a descriptor that stays open.
    Listing listing;
    listing.directory = openDirectory(directory);
    const int fd = listing.directory.get();
    // On the heap, one a thread (a listing calls nothing that lists): a
    // process may run with a stack of 64 KiB.
    constexpr std::size_t kBufferSize = 32768;
    thread_local const std::unique_ptr<char[]> entries(new char[kBufferSize]);
    char* const buffer = entries.get();
    for (;;) {
        // Each call fills the buffer with as many whole records as fit and returns their byte
        // count, continuing from where the previous call on this descriptor stopped.
        const ssize_t n = ::getdents64(fd, buffer, kBufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(errno, directory);
        }
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            // The cursor moves before any skip, so a skipped record never stalls the loop.
            at += e->d_reclen;
            if (e->d_name[0] == '.')
                continue;
            Identity target;
            const EntryType type = typeOf(fd, e->d_type, e->d_name, target);
            if (type == EntryType::Directory) {
                listing.subdirectories.emplace_back(e->d_name);
            } else if (type == EntryType::File && mask.matches(e->d_name)) {
                listing.files.emplace_back(e->d_name);
                // A file the directory reported as regular gets no entry; only files resolved
                // through fstatat have a target to record.
                if (e->d_type != DT_REG)
                    listing.linkTargets.emplace(e->d_name, target);
            }
        }
    }
    return listing;
}

std::optional<Identity> identityOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

}  // namespace ondrilo::core
