#include "baseline.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

// Lists `dir` once, pushing its subdirectories; reads its files when asked.
std::size_t readDirectory(const std::string& dir, std::vector<std::string>* stack, bool readFiles, bool adviseRandom)
{
    static char buffer[10240];
    std::size_t files = 0;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return 0;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string path = dir + "/" + e->d_name;
        if (e->d_type == DT_DIR && stack) {
            stack->push_back(path);
        } else if (e->d_type == DT_REG && readFiles) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (adviseRandom)
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
            if (::read(fd, buffer, sizeof buffer) >= 0)
                ++files;
            ::close(fd);
        }
    }
    ::closedir(d);
    return files;
}

}  // namespace

std::size_t bareReadTree(const std::string& root, bool adviseRandom)
{
    std::size_t files = 0;
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        files += readDirectory(dir, &stack, true, adviseRandom);
    }
    return files;
}

std::size_t floorReadTree(const std::string& root)
{
    std::size_t files = 0;
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        readDirectory(dir, &stack, false, false);
        files += readDirectory(dir, nullptr, true, false);
    }
    return files;
}
