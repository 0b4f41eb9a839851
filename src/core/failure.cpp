/*
 * Failure messages come from errno values. Several errno values share one message, and unknown
 * ones show their number. The throw helpers attach a path but leave systemError at 0.
 */
#include "core/failure.h"

#include <cerrno>

namespace ondrilo::core {

std::string fileErrorMessage(int err)
{
    switch (err) {
    case ENOENT:
        return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
        return "File access denied";
    default:
        // Any other value gives "I/O error " followed by the number.
        return "I/O error " + std::to_string(err);
    }
}

void throwFileError(int err)
{
    throw Failure(fileErrorMessage(err));
}

void throwFileError(int err, std::string path)
{
    Failure failure(fileErrorMessage(err));
    failure.setPath(std::move(path));
    throw failure;
}

std::string withReportStop(std::string message)
{
    // "Disk full" gains a full stop, while "Done." and "Wait!" stay as they are, since '!' codes
    // below '.'. Bytes from 0x80 up count as above '.'.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

}  // namespace ondrilo::core
