#pragma once
// Directory paths as the panes hold them: absolute, normalised, without a
// trailing "/" but for the root "/".

#include <optional>
#include <string>
#include <string_view>

namespace ondrilo::core {

// Joins a path to the base directory when it is relative and removes ".",
// ".." and repeated or trailing "/" without resolving symbolic links, so the
// path stays the one the user reached. The root is "/".
std::string normalisePath(std::string_view base, std::string_view path);

// True when `path` is `top` or lies below it.
bool isUnder(std::string_view path, std::string_view top);

// The path of `name` inside `directory`.
std::string childPath(std::string_view directory, std::string_view name);

// The working directory as the user's shell reached it: $PWD when it names
// the working directory (so a path through a link stays as typed), else the
// path the system reports, however long; nothing when there is none (it was
// removed), with errno telling why.
std::optional<std::string> workingDirectory();

// The path with every symbolic link resolved, the one form in which two
// paths to a folder compare equal; the path as it is when it cannot be
// resolved (it is gone, say).
std::string resolvedPath(const std::string& path);
// The same for a folder the caller holds open as `openFolder`: where the
// kernel's name for it is `path` itself, no link is on the way.
std::string resolvedPath(const std::string& path, int openFolder);

}  // namespace ondrilo::core
