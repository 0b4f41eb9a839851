#include "core/page/page_file.h"

#include "core/failure.h"
#include "core/file_descriptor.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ondrilo::core {
namespace {

// Saving through a symbolic link replaces the file it points to, so the
// link stays a link. A dangling link is followed to the file it names. A
// chain that does not end (a loop) names no file at all.
std::optional<std::string> resolveTarget(const std::string& path)
{
    constexpr int kMaxHops = 40;  // the kernel's own limit
    std::string target = path;
    for (int hops = 0; hops <= kMaxHops; ++hops) {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf);
        if (n < 0)
            return target;
        std::string next(buf, static_cast<std::size_t>(n));
        if (next.empty())
            return std::nullopt;
        if (next.front() != '/') {
            const auto slash = target.rfind('/');
            if (slash != std::string::npos)
                next.insert(0, target, 0, slash + 1);
        }
        target = std::move(next);
    }
    return std::nullopt;
}

// A new file beside the page, under a short name of its own whatever the
// page's name, created with the mode the umask gives; removed unless it was
// renamed into place.
class TempFile {
public:
    explicit TempFile(int folder) : folder_(folder) {}
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty() && !committed_)
            ::unlinkat(folder_, name_.c_str(), 0);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool open()
    {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            unsigned char random[8] = {};
            if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
                return false;
            std::string name = ".ondrilo-";
            for (const unsigned char r : random)
                name += kLetters[r % (sizeof kLetters - 1)];
            fd_ = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                name_ = std::move(name);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    bool close()
    {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }
    void committed() { committed_ = true; }

private:
    int folder_;
    std::string name_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace

WriteResult writePageTo(int fd, const std::vector<std::string>& lines, const StopRequest& stop)
{
    // Lines and their line ends go out in blocks of about a megabyte: a few
    // system calls for a large page, not one per line.
    constexpr std::size_t kBlock = 1 << 20;
    const auto stopped = [&] { return stop && stop(); };
    std::string block;
    block.reserve(kBlock + 4096);
    const auto flush = [&] {
        std::size_t done = 0;
        while (done < block.size()) {
            // A write blocked on a full pipe returns early when a signal
            // comes: that is where a stop is seen.
            if (stopped())
                return WriteResult::Stopped;
            const ssize_t w = ::write(fd, block.data() + done, block.size() - done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return WriteResult::Failed;
            }
            done += static_cast<std::size_t>(w);
        }
        block.clear();
        return WriteResult::Written;
    };
    for (const std::string& line : lines) {
        if (block.size() + line.size() + 2 > kBlock && !block.empty()) {
            if (const WriteResult r = flush(); r != WriteResult::Written)
                return r;
        }
        block += line;
        block += "\r\n";
    }
    return flush();
}

namespace {

// What a replaced page keeps of the file it replaces: its mode, its group
// (a member of the group may give the file to it, so a page shared through
// its group stays readable there), its owner where the user may give it
// (root), and its access control list. The owner for anyone but root, hard
// links, and other extended attributes cannot be kept by a new file.
void keepWhatCanBeKept(int oldFolder, const std::string& base, const struct stat& old, int fd)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not a member of the file's group: the file takes the user's own.
    }
    ::fchmod(fd, old.st_mode & 07777);
    const FileDescriptor previous(::openat(oldFolder, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!previous.valid())
        return;
    static constexpr const char* kAcl = "system.posix_acl_access";
    const ssize_t size = ::fgetxattr(previous.get(), kAcl, nullptr, 0);
    if (size <= 0)
        return;
    std::string acl(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(previous.get(), kAcl, acl.data(), acl.size());
    if (got > 0)
        ::fsetxattr(fd, kAcl, acl.data(), static_cast<std::size_t>(got), 0);
}

[[noreturn]] void fail(const std::string& message, int error, std::string path = {})
{
    Failure failure(message);
    failure.setSystemError(error);
    failure.setPath(std::move(path));
    throw failure;
}

// A step that fails once a stop was asked for (a call the signal
// interrupted, on a share or FUSE) ends the save as stopped: the old page
// stands, as at any other stop before the rename.
[[noreturn]] void failUnlessStopped(const StopRequest& stop, const std::string& message, int error,
                                    std::string path = {})
{
    if (stop && stop())
        throw Stopped{};
    fail(message, error, std::move(path));
}

}  // namespace

std::optional<std::string> fileASaveWrites(const std::string& path)
{
    return resolveTarget(path);
}

void writePageFile(const std::string& path, const std::vector<std::string>& lines, const StopRequest& stop)
{
    // The program's own texts, with the system's reason beside them for a front
    // end that shows it.
    const std::string cannotCreate = "Cannot create file " + path;
    const std::optional<std::string> target = resolveTarget(path);
    if (!target)
        failUnlessStopped(stop, cannotCreate, ELOOP);

    const auto slash = target->rfind('/');
    const std::string folderPath =
        slash == std::string::npos ? std::string(".") : target->substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? *target : target->substr(slash + 1);
    if (base.empty())
        failUnlessStopped(stop, cannotCreate, EISDIR);
    // Everything below is done relative to the folder, so neither the
    // temporary file's name nor the folder's path length can get in the way.
    const FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        failUnlessStopped(stop, cannotCreate, errno);

    struct stat old {};
    const bool replacing = ::fstatat(folder.get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!replacing && errno != ENOENT)
        failUnlessStopped(stop, cannotCreate, errno);
    if (replacing && !S_ISREG(old.st_mode))
        failUnlessStopped(stop, cannotCreate, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
    if (replacing && ::faccessat(folder.get(), base.c_str(), W_OK, 0) != 0)
        failUnlessStopped(stop, cannotCreate, errno);

    TempFile temp(folder.get());
    if (!temp.open())
        failUnlessStopped(stop, cannotCreate, errno);
    if (replacing)
        keepWhatCanBeKept(folder.get(), base, old, temp.fd());

    const WriteResult written = writePageTo(temp.fd(), lines, stop);
    if (written == WriteResult::Stopped)
        throw Stopped{};
    if (written != WriteResult::Written || ::fsync(temp.fd()) != 0 || !temp.close())
        failUnlessStopped(stop, "Stream write error", errno, path);
    // The last moment a stop can still leave the old page: one that came
    // while the page went to the disk is seen here. Once the rename is done
    // the page is out, and the save is done.
    if (stop && stop())
        throw Stopped{};
    if (::renameat(folder.get(), temp.name().c_str(), folder.get(), base.c_str()) != 0)
        failUnlessStopped(stop, cannotCreate, errno);
    temp.committed();
    // The rename is kept only once the folder itself is on the disk. Some
    // file systems cannot sync a folder (EINVAL); there the rename stands.
    if (::fsync(folder.get()) != 0 && errno == EIO)
        fail("The page is saved, but its folder could not be written to the disk", EIO, path);
}

}  // namespace ondrilo::core
