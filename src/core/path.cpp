#include "core/path.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ondrilo::core {

namespace {

// Absolute, no empty, "." or ".." part, no "/" at the end but for the root.
bool isNormal(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    if (path.size() == 1)
        return true;
    if (path.back() == '/')
        return false;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t next = path.find('/', at + 1);
        const std::string_view part = path.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        if (part.empty() || part == "." || part == "..")
            return false;
        at = next == std::string_view::npos ? path.size() : next;
    }
    return true;
}

}  // namespace

std::string normalisePath(std::string_view base, std::string_view path)
{
    if (isNormal(path))
        return std::string(path);
    std::string joined;
    if (path.empty() || path.front() != '/') {
        joined = base;
        joined += '/';
    }
    joined += path;

    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const auto part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

bool isUnder(std::string_view path, std::string_view top)
{
    if (top == "/")
        return !path.empty() && path.front() == '/';
    return path == top || (path.size() > top.size() && path.substr(0, top.size()) == top && path[top.size()] == '/');
}

std::string childPath(std::string_view directory, std::string_view name)
{
    std::string path(directory == "/" ? std::string_view() : directory);
    path += '/';
    path += name;
    return path;
}

std::optional<std::string> workingDirectory()
{
    const char* pwd = std::getenv("PWD");
    struct stat named {
    }, here{};
    if (pwd && pwd[0] == '/' && ::stat(pwd, &named) == 0 && ::stat(".", &here) == 0 && named.st_dev == here.st_dev &&
        named.st_ino == here.st_ino)
        return normalisePath("/", pwd);
    // glibc sizes the buffer itself, past PATH_MAX too.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return std::nullopt;
    std::string path(cwd);
    std::free(cwd);
    return path;
}

std::string resolvedPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

std::string resolvedPath(const std::string& path, int openFolder)
{
    // One call where the path's resolution costs one for every folder on
    // the way, and all of them for every folder a sweep enters. The name
    // the kernel keeps is free of links; any other answer (a link on the
    // way, the folder moved or gone, no /proc) and the path is resolved.
    const std::string link = "/proc/thread-self/fd/" + std::to_string(openFolder);
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n > 0 && static_cast<std::size_t>(n) == path.size() && path.compare(0, path.size(), buffer, path.size()) == 0)
        return path;
    return resolvedPath(path);
}

}  // namespace ondrilo::core
