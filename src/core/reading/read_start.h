#pragma once
// A file's start read ahead of its turn: the one way every reader reads it,
// and the one check at its turn that it is still the file that was read.

#include "core/reading/title_scan.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace ondrilo::core {

// What a file was when its start was read: its identity, size and times.
struct FileFacts {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileFacts of(const struct stat& st);
    bool operator==(const FileFacts& other) const;
};

// What the readers do to a file: one small seam, the system's calls by
// default. A test may hold a read, see what is read where, or change a file
// before it is opened.
class FileAccess {
public:
    virtual ~FileAccess() = default;
    virtual int open(int folder, const char* name, int flags);
    virtual long read(int fd, unsigned char* into, std::size_t want);
};

// A file's start as the caller takes it: its title (the whole scan, made
// ahead), what the file was, and when that was looked at (by the clock the
// kernel stamps files with).
struct ScannedAhead {
    std::optional<std::string> title;
    FileFacts facts;
    timespec looked{};
};

// Which title a start is read for: the classic page's (every file
// scanned), or the html5 page's (markup only, in its own encoding; another
// file is only looked at). `legacy`: the encoding a page in the user's
// language assumes for a title that declares none.
struct TitleRule {
    bool html5 = false;
    std::string legacy;
};

// The one way a reader reads a start: the scan's own open, what the file
// is before its first byte is read (so a change after that shows at its
// turn), and the whole scan; only the title and the facts are kept. What
// fails here is left to the caller's own scan, which alone tells why;
// `error` is the system's error of a failed open.
std::optional<ScannedAhead> readStart(FileAccess& access, int folder, const std::string& name, bool shortReadIsEnd,
                                      const TitleRule& rule, int& error);

// Whether the name in the folder is still the file that was read. On a
// network share or FUSE (`share`) the file's facts are asked of the server
// (the kernel's cached ones may be older than the read), as opening the
// file at its turn would have asked.
bool stillTheFileRead(int folder, const std::string& name, const ScannedAhead& start, bool share = false);
// Whether a file whose times say it changed at `changed` surely changed
// before `looked`, by the clock the kernel stamps files with: before the
// tick in which it was looked at, and a whole step of the file system's
// times before (2 s where times are whole seconds, 10 ms where they are
// hundredths, as vfat keeps its change time and exFAT its times), since a change later in the
// same step keeps the same times.
bool changedSurelyBefore(const timespec& changed, const timespec& looked);

// Now, by the clock the kernel stamps files with.
timespec fileClockNow();

}  // namespace ondrilo::core
