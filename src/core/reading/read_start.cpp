#include "core/reading/read_start.h"

#include "core/failure.h"
#include "core/file_descriptor.h"
#include "core/reading/html5_title.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ondrilo::core {

FileFacts FileFacts::of(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool FileFacts::operator==(const FileFacts& o) const
{
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
}

int FileAccess::open(int folder, const char* name, int flags)
{
    return ::openat(folder, name, flags);
}

long FileAccess::read(int fd, unsigned char* into, std::size_t want)
{
    return ::read(fd, into, want);
}

std::optional<ScannedAhead> readStart(FileAccess& access, int folder, const std::string& name, bool shortReadIsEnd,
                                      const TitleRule& rule, int& error)
{
    struct stat st {};
    const timespec looked = fileClockNow();
    if (rule.html5 && !Html5Titles::mayHaveTitle(name)) {
        // No title to find: what the file is is all the html5 page shows.
        if (::fstatat(folder, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        return ScannedAhead{std::nullopt, FileFacts::of(st), looked};
    }
    const int fd = TitleScanner::openListed([&](const char* n, int flags) { return access.open(folder, n, flags); },
                                            name.c_str(), shortReadIsEnd);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    const FileDescriptor file(fd);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto read = [&](unsigned char* into, std::size_t want) { return access.read(fd, into, want); };
    try {
        if (rule.html5) {
            // Each reader converts with its own: iconv's descriptors are
            // not for two threads at once.
            thread_local Html5Titles titles;
            return ScannedAhead{titles.ofReads(read, shortReadIsEnd, rule.legacy), FileFacts::of(st), looked};
        }
        return ScannedAhead{TitleScanner::scanWith(read, shortReadIsEnd), FileFacts::of(st), looked};
    } catch (const Failure&) {
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

bool stillTheFileRead(int folder, const std::string& name, const ScannedAhead& start, bool share)
{
    struct stat st {};
    if (share) {
        struct statx sx {};
        if (::statx(folder, name.c_str(), AT_STATX_FORCE_SYNC, STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME,
                    &sx) != 0)
            return false;
        st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        st.st_ino = sx.stx_ino;
        st.st_size = static_cast<off_t>(sx.stx_size);
        st.st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
        st.st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
    } else if (::fstatat(folder, name.c_str(), &st, 0) != 0) {
        return false;
    }
    return FileFacts::of(st) == start.facts && changedSurelyBefore(start.facts.changed, start.looked);
}

bool changedSurelyBefore(const timespec& changed, const timespec& looked)
{
    // A file changed in the tick it was looked at in may change again in
    // that tick and keep its times (a kernel that stamps files from a
    // coarse clock): only one changed before that tick is surely the one
    // read. Times in whole seconds tell of a file system that keeps them
    // no finer (old ext2 and ext3, FAT mounted as msdos keeps two
    // seconds, many network shares): there the file must have changed two seconds before.
    if (changed.tv_nsec == 0)
        return changed.tv_sec + 2 <= looked.tv_sec;
    // Times in a coarser step than the nanosecond (the hundredths of vfat's
    // change time and of exFAT) are a step's start: it must have ended by then.
    long step = 1;
    while (step < 100'000'000 && changed.tv_nsec % (step * 10) == 0)
        step *= 10;
    timespec end{changed.tv_sec, changed.tv_nsec + step - 1};
    if (end.tv_nsec >= 1'000'000'000) {
        end.tv_sec += 1;
        end.tv_nsec -= 1'000'000'000;
    }
    return end.tv_sec < looked.tv_sec || (end.tv_sec == looked.tv_sec && end.tv_nsec < looked.tv_nsec);
}

timespec fileClockNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

}  // namespace ondrilo::core
