#pragma once
// The title scan of one listed file: the text after "<TITLE>" near its start.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ondrilo::core {

// A file's first read, made ahead of its scan by a ring: its bytes, and
// how to read on from the same open file.
struct FileStart {
    std::string_view bytes;
    // As read(2): bytes, or -1 with errno.
    std::function<long(unsigned char* into, std::size_t want)> readOn;
    bool ended = false;          // the first read already met the end
    bool shortReadIsEnd = true;  // as the scan goes on: false once a link was followed
};

// The file's text as the scan reads it: bytes in order, ending at the first
// byte 26 (Ctrl+Z) or at the last byte; a read at the end yields 26 and
// stays there.
class TitleScanner {
public:
    // The most title text one file gives: titles that reach it (their
    // closing "<" counted) are taken as a title that never ends, so the
    // file's name is used and the file is read no further. Far above any
    // real title, it keeps a file's memory bounded however large the file.
    static constexpr std::size_t kTitleBound = 64 * 1024;

    // The result of scanning the bytes of one file: the title text (every
    // title found, each up to and including its closing "<") when the found
    // flag ended as yes, else nothing.
    static std::optional<std::string> scan(std::string_view text);

    // Opens `name` in the directory open as dirFd, read-only and without
    // blocking; a file that is no longer a regular file has no title.
    // Failures to open or read raise the file-error message.
    // shortReadIsEnd: a read that returns fewer bytes than asked means the
    // file has ended (FileSystem::shortReadEndsFile); otherwise the scan reads on
    // until a read returns nothing.
    static std::optional<std::string> scanFile(int dirFd, const char* name, bool shortReadIsEnd);
    // Whether a file's first read found it in the page cache: held, missed
    // (the read waited for the disk), or the file system cannot tell.
    enum class Cache { Held, Missed, Unknown };
    // The same scan, telling that of its first read; where the cache
    // misses, the scan stops there, as if nothing were read (its title is
    // then to be had elsewhere).
    static std::optional<std::string> scanFile(int dirFd, const char* name, bool shortReadIsEnd, Cache& cache);
    static std::optional<std::string> scanDescriptor(int fd, bool shortReadIsEnd);

    // The scan of a file whose every read, the first included, goes
    // through `read` (as read(2)).
    static std::optional<std::string> scanWith(const std::function<long(unsigned char*, std::size_t)>& read,
                                               bool shortReadIsEnd);
    // Opens a listed file as the scan does: without following a last
    // symbolic link first, then through it (which clears shortReadIsEnd:
    // the link may lead onto a file system whose reads return short before
    // the end); -1 with errno on failure; kNotRegular where the link leads
    // to no regular file, which is then not read and has no text.
    static constexpr int kNotRegular = -2;
    static int openListed(const std::function<int(const char*, int)>& open, const char* name, bool& shortReadIsEnd);
    // The open flags of the scan, and the size of its first read, for a
    // reader that makes them elsewhere (a ring). A name that is a symbolic
    // link fails to open with them: the scan opens it itself.
    static int firstOpenFlags();
    static std::size_t firstReadSize();
    // Whether a first read that gave `n` bytes met the end of the file.
    static bool firstReadEnded(std::size_t n, bool shortReadIsEnd);
    // The scan of a file whose start was read ahead: the same result as
    // scanFile for the same bytes.
    static std::optional<std::string> scanStarted(const FileStart& start);

private:
    // openListed in the directory: the file, or kNotRegular; a failure
    // raises the file-error message.
    static int openToScan(int dirFd, const char* name, bool& shortReadIsEnd);
};

}  // namespace ondrilo::core
