#pragma once
// One reading of a directory: the names the panes list, with the directory
// left open so what was listed can be looked at relative to it.

#include "core/file_descriptor.h"
#include "core/reading/mask.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace ondrilo::core {

// A file or directory as the file system knows it, whatever path reached it.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

// Names directly in the directory, dot-names left out. Directories include
// symbolic links to directories; files are regular files and links to them,
// those that match the mask.
struct Listing {
    FileDescriptor directory;
    std::vector<std::string> subdirectories;
    std::vector<std::string> files;
    // The files whose names are symbolic links, or whose kind the directory
    // did not tell, and the file each leads to: looked at once to list it.
    std::unordered_map<std::string, Identity> linkTargets;
};

// A directory that cannot be read raises the file-error message.
Listing listDirectory(const std::string& directory, const Mask& mask);
// What an open descriptor is, where the system can tell.
std::optional<Identity> identityOf(int fd);

// Opens a directory for reading its entries; raises the file-error message.
FileDescriptor openDirectory(const std::string& directory);

}  // namespace ondrilo::core
