/*
 * Reads /proc/self/mountinfo whole with plain read calls and parses each line into a Mount with
 * its id, parent, device number, mount point, type and source. virtualPlaces then keeps the
 * devices and mount points of kernel-made file systems and of /proc, /sys, /dev and /run, skipping
 * any mount that a child mount stands on at the same path. An unreadable table or malformed lines
 * give fewer mounts rather than an error.
 */
#include "core/reading/mounts.h"

#include "core/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ondrilo::core {
namespace {

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string unescapeMountField(std::string_view field)
{
    const auto octal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands.
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // For example "\040" gives (0<<6)|(4<<3)|0 = 32, a space.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The blank-separated words of a line.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t begin = line.find_first_not_of(" \t", at);
        if (begin == std::string_view::npos)
            break;
        // The last word has no blank after it, so find_first_of gives npos and the line's end is
        // used.
        const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
        words.push_back(line.substr(begin, end - begin));
        at = end;
    }
    return words;
}

}  // namespace

bool isVirtualType(const std::string& type)
{
    static const std::set<std::string> kTypes = {
        "proc",        "sysfs",    "devtmpfs",   "devpts", "cgroup",    "cgroup2",  "securityfs", "debugfs",
        "tracefs",     "pstore",   "bpf",        "mqueue", "hugetlbfs", "configfs", "fusectl",    "autofs",
        "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",   "selinuxfs", "ramfs"};
    return kTypes.count(type) > 0;
}

std::vector<Mount> parseMountInfo(std::string_view text)
{
    // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE ...
    std::vector<Mount> mounts;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::vector<std::string_view> words = wordsOf(text.substr(0, end));
        // A final line without a newline consumes the rest of the text instead of running past it.
        text.remove_prefix(std::min(end + 1, text.size()));
        // The optional fields vary in number, so the "-" separator is searched for from the
        // seventh word on.
        std::size_t dash = 6;
        while (dash < words.size() && words[dash] != "-")
            ++dash;
        // Lines without a separator, or without both type and source after it, are skipped; a
        // blank line has no words and lands here too.
        if (dash + 2 >= words.size())
            continue;
        Mount m;
        m.fsType = std::string(words[dash + 1]);
        m.source = unescapeMountField(words[dash + 2]);
        m.mountPoint = unescapeMountField(words[4]);
        m.id = std::atoi(std::string(words[0]).c_str());
        m.parent = std::atoi(std::string(words[1]).c_str());
        unsigned major = 0, minor = 0;
        // A MAJOR:MINOR field that does not parse leaves the device at 0.
        if (std::sscanf(std::string(words[2]).c_str(), "%u:%u", &major, &minor) == 2)
            m.device = makedev(major, minor);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

std::vector<Mount> readMounts()
{
    // Read with the system's calls, not a stream: a stream's first use
    // sets up the C++ locale, which a start would pay for nothing else.
    std::string text;
    const FileDescriptor file(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return {};
    char buffer[16384];
    // A read error other than EINTR ends the loop, and the text read up to then is still parsed.
    for (ssize_t n; (n = ::read(file.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return parseMountInfo(text);
}

bool isCovered(const Mount& mount, const std::vector<Mount>& mounts)
{
    return std::any_of(mounts.begin(), mounts.end(), [&](const Mount& other) {
        // A mount is covered when one of its own child mounts sits on the same path; a mount
        // listed as its own parent does not count.
        return other.parent == mount.id && other.id != mount.id && other.mountPoint == mount.mountPoint;
    });
}

VirtualPlaces virtualPlaces(const std::vector<Mount>& mounts)
{
    VirtualPlaces places;
    for (const Mount& m : mounts) {
        if (isCovered(m, mounts))
            continue;
        // These four paths count as virtual whatever file system is mounted there.
        if (isVirtualType(m.fsType) || m.mountPoint == "/proc" || m.mountPoint == "/sys" || m.mountPoint == "/dev" ||
            m.mountPoint == "/run") {
            places.devices.insert(m.device);
            places.mountPoints.insert(m.mountPoint);
        }
    }
    return places;
}

}  // namespace ondrilo::core
