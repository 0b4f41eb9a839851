#include "core/page_file.h"

#include "core/failure.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrilo::core {
namespace {

// Saving through a symbolic link replaces the file it points to, so the
// link stays a link. A dangling link is followed to the file it names.
std::string resolveTarget(const std::string& path)
{
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf);
        if (n < 0)
            return target;
        std::string next(buf, static_cast<std::size_t>(n));
        if (next.front() != '/') {
            const auto slash = target.rfind('/');
            next = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + next;
        }
        target = next;
    }
    return target;
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool open()
    {
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        return fd_ >= 0;
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    bool close()
    {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }
    void committed() { committed_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

bool writeAll(int fd, const std::vector<std::string>& lines)
{
    // Lines and their line ends go out in blocks of about a megabyte: a few
    // system calls for a large page, not one per line.
    constexpr std::size_t kBlock = 1 << 20;
    std::string block;
    block.reserve(kBlock + 4096);
    const auto flush = [&] {
        std::size_t done = 0;
        while (done < block.size()) {
            const ssize_t w = ::write(fd, block.data() + done, block.size() - done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += static_cast<std::size_t>(w);
        }
        block.clear();
        return true;
    };
    for (const std::string& line : lines) {
        if (block.size() + line.size() + 2 > kBlock && !block.empty() && !flush())
            return false;
        block += line;
        block += "\r\n";
    }
    return flush();
}

}  // namespace

void writePageFile(const std::string& path, const std::vector<std::string>& lines)
{
    const Failure cannotCreate("Cannot create file " + path);
    const std::string target = resolveTarget(path);

    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0))
        throw cannotCreate;

    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    TempFile temp((folder == "/" ? std::string() : folder) + "/." + base + ".XXXXXX");
    if (base.empty() || !temp.open())
        throw cannotCreate;

    if (replacing) {
        ::fchmod(temp.fd(), old.st_mode & 07777);
        // Keeping the owner is possible only for root; elsewhere the file
        // becomes the user's own, as any editor's atomic save does.
        if (::fchown(temp.fd(), old.st_uid, old.st_gid) != 0) {
        }
    } else {
        ::fchmod(temp.fd(), newFileMode());
    }

    if (!writeAll(temp.fd(), lines) || ::fsync(temp.fd()) != 0 || !temp.close())
        throw Failure("Stream write error");
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        throw cannotCreate;
    temp.committed();
}

}  // namespace ondrilo::core
