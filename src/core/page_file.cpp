#include "core/page_file.h"

#include "core/failure.h"
#include "core/file_descriptor.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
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

void writePageFile(const std::string& path, const std::vector<std::string>& lines, const StopRequest& stop)
{
    const Failure cannotCreate("Cannot create file " + path);
    const std::optional<std::string> target = resolveTarget(path);
    if (!target)
        throw cannotCreate;

    const auto slash = target->rfind('/');
    const std::string folderPath =
        slash == std::string::npos ? std::string(".") : target->substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? *target : target->substr(slash + 1);
    if (base.empty())
        throw cannotCreate;
    // Everything below is done relative to the folder, so neither the
    // temporary file's name nor the folder's path length can get in the way.
    const FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        throw cannotCreate;

    struct stat old {};
    const bool replacing = ::fstatat(folder.get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && (!S_ISREG(old.st_mode) || ::faccessat(folder.get(), base.c_str(), W_OK, 0) != 0))
        throw cannotCreate;

    TempFile temp(folder.get());
    if (!temp.open())
        throw cannotCreate;
    if (replacing) {
        ::fchmod(temp.fd(), old.st_mode & 07777);
        // Keeping the owner is possible only for root; elsewhere the file
        // becomes the user's own, as any editor's atomic save does.
        if (::fchown(temp.fd(), old.st_uid, old.st_gid) != 0) {
        }
    }

    const WriteResult written = writePageTo(temp.fd(), lines, stop);
    if (written == WriteResult::Stopped)
        throw Stopped{};
    if (written != WriteResult::Written || ::fsync(temp.fd()) != 0 || !temp.close())
        throw Failure("Stream write error");
    if (::renameat(folder.get(), temp.name().c_str(), folder.get(), base.c_str()) != 0)
        throw cannotCreate;
    temp.committed();
    // The rename is kept only once the folder itself is on the disk. Some
    // file systems cannot sync a folder (EINVAL); there the rename stands.
    if (::fsync(folder.get()) != 0 && errno == EIO)
        throw Failure("Stream write error");
}

}  // namespace ondrilo::core
