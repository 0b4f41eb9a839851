#pragma once
// The mounted volumes a person would pick in the drive box.

#include "core/reading/mounts.h"

#include <string>
#include <vector>

namespace ondrilo::core {

// The root file system and the mount points of real block devices, sorted
// by path, each once.
std::vector<std::string> pickableVolumes(const std::vector<Mount>& mounts);

}  // namespace ondrilo::core
