#pragma once
// The one family of failures: an exception that carries the text the user sees.

#include <stdexcept>
#include <string>

namespace ondrilo::core {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The operating system's error number as the program's file-error message.
std::string fileErrorMessage(int err);
[[noreturn]] void throwFileError(int err);

// The error report's rule: a full stop is added when the message is not empty
// and its last character's code is above that of the full stop itself.
std::string withReportStop(std::string message);

}  // namespace ondrilo::core
