#include "baseline.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

std::size_t bareReadTree(const std::string& root, bool adviseRandom)
{
    std::size_t files = 0;
    std::vector<std::string> stack{root};
    static char buffer[10240];
    while (!stack.empty()) {
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        DIR* d = ::opendir(dir.c_str());
        if (!d)
            continue;
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string path = dir + "/" + e->d_name;
            if (e->d_type == DT_DIR) {
                stack.push_back(path);
            } else if (e->d_type == DT_REG) {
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
    }
    return files;
}
