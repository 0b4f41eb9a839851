/*
 * FileDescriptor is a move-only owner of a POSIX descriptor, closed in the destructor. -1 means it
 * holds nothing. get lends the number without giving up ownership.
 */
#pragma once
// An open file descriptor that closes itself.

#include <unistd.h>

#include <utility>

namespace ondrilo::core {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The source is left at -1 so that only one object ever closes the descriptor.
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        // Without this guard, a self-move would close the descriptor and then keep its number.
        if (this != &other) {
            // Any descriptor already held is closed before the new one is taken.
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace ondrilo::core
