#pragma once
// Writing the page file: every line's bytes followed by CR LF, nothing else.
// The file is replaced atomically: until the new content is wholly on disk the
// old file stays as it was, and a failed save leaves no half-written file.

#include <string>
#include <vector>

namespace ondrilo::core {

// "Cannot create file %s" when the file cannot be created or replaced,
// "Stream write error" when writing fails part way.
void writePageFile(const std::string& path, const std::vector<std::string>& lines);

// The same bytes written to an open descriptor (standard output, say), in
// large blocks; false when a write fails.
bool writePageTo(int fd, const std::vector<std::string>& lines);

}  // namespace ondrilo::core
