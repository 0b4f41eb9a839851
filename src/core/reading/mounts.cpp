#include "core/reading/mounts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace ondrilo::core {
namespace {

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string unescapeMountField(std::string_view field)
{
    const auto octal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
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
    std::vector<Mount> mounts;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, majMin, root, point, options;
        if (!(fields >> id >> parent >> majMin >> root >> point >> options))
            continue;
        std::string word;
        while (fields >> word && word != "-") {
        }
        Mount m;
        if (!(fields >> m.fsType >> m.source))
            continue;
        m.mountPoint = unescapeMountField(point);
        m.source = unescapeMountField(m.source);
        m.id = std::atoi(id.c_str());
        m.parent = std::atoi(parent.c_str());
        unsigned major = 0, minor = 0;
        if (std::sscanf(majMin.c_str(), "%u:%u", &major, &minor) == 2)
            m.device = makedev(major, minor);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

std::vector<Mount> readMounts()
{
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    return parseMountInfo(text.str());
}

bool isCovered(const Mount& mount, const std::vector<Mount>& mounts)
{
    return std::any_of(mounts.begin(), mounts.end(), [&](const Mount& other) {
        return other.parent == mount.id && other.id != mount.id && other.mountPoint == mount.mountPoint;
    });
}

VirtualPlaces virtualPlaces(const std::vector<Mount>& mounts)
{
    VirtualPlaces places;
    for (const Mount& m : mounts) {
        if (isCovered(m, mounts))
            continue;
        if (isVirtualType(m.fsType) || m.mountPoint == "/proc" || m.mountPoint == "/sys" || m.mountPoint == "/dev" ||
            m.mountPoint == "/run") {
            places.devices.insert(m.device);
            places.mountPoints.insert(m.mountPoint);
        }
    }
    return places;
}

}  // namespace ondrilo::core
