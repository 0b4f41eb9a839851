#pragma once
// Writing the page file: every line's bytes followed by CR LF, nothing else.
// The file is replaced atomically: until the new content is wholly on disk the
// old file stays as it was, and a failed save leaves no half-written file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondrilo::core {

// Asked between the blocks of a write and whenever a write was interrupted:
// true ends the write.
using StopRequest = std::function<bool()>;

// "Cannot create file %s" when the file cannot be created or replaced,
// "Stream write error" when writing fails part way. The stop request is
// asked before every block and once more when the new file is on the disk,
// just before it replaces the old one: a stop until then throws Stopped and
// leaves the old file, and no temporary one. Once this returns the page is
// out, whatever a stop request would say now.
void writePageFile(const std::string& path, const std::vector<std::string>& lines, const StopRequest& stop = {});

// The file a save to `path` writes: through a symbolic link (a chain of
// them) to the file it names, which stays a link. None for a chain without
// end.
std::optional<std::string> fileASaveWrites(const std::string& path);

enum class WriteResult { Written, Failed, Stopped };

// The same bytes written to an open descriptor (standard output, say), in
// large blocks. A stop request, or a write that fails, leaves what has
// already gone out.
WriteResult writePageTo(int fd, const std::vector<std::string>& lines, const StopRequest& stop = {});

}  // namespace ondrilo::core
