#pragma once
// The one family of failures: an exception that carries the text the user sees.

#include <stdexcept>
#include <string>
#include <utility>

namespace ondrilo::core {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // The file or directory the failure is about, when there is one. The
    // window's report shows the message alone; a command line names the path.
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    // The system's error number behind it, 0 when none: the window shows
    // the message alone, a command line the system's reason as well.
    int systemError() const { return systemError_; }
    void setSystemError(int error) { systemError_ = error; }

private:
    std::string path_;
    int systemError_ = 0;
};

// A command that ends because the user asked it to stop: no failure, so it
// is no std::exception, and no step that ends quietly on a failure takes it
// for one.
struct Stopped {};

// The operating system's error number as the program's file-error message.
std::string fileErrorMessage(int err);
[[noreturn]] void throwFileError(int err);
[[noreturn]] void throwFileError(int err, std::string path);

// The error report's rule: a full stop is added when the message is not empty
// and its last character's code is above that of the full stop itself.
std::string withReportStop(std::string message);

}  // namespace ondrilo::core
