/*
 * Walks a directory tree depth-first from an explicit stack of paths and reports how many regular
 * files it reached: reading each file's first 10 KiB serially, from a pool of reader threads, or
 * after listing each directory twice, or only calling fstatat on each file. Names starting with
 * '.' are skipped, and only entries the listing marks DT_DIR or DT_REG count, so links and entries
 * of unknown type are passed over.
 */
#include "baseline.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Lists `dir` once, pushing its subdirectories; reads its files when asked.
std::size_t readDirectory(const std::string& dir, std::vector<std::string>* stack, bool readFiles, bool adviseRandom)
{
    // Static, so every call shares one buffer; only the single-threaded walks call this function.
    static char buffer[10240];
    std::size_t files = 0;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return 0;
    while (const dirent* e = ::readdir(d)) {
        // Skips ".", "..", and every other name that begins with a dot.
        if (e->d_name[0] == '.')
            continue;
        const std::string path = dir + "/" + e->d_name;
        // A null stack lists the directory without queuing its subdirectories; floorReadTree's
        // second listing relies on this.
        if (e->d_type == DT_DIR && stack) {
            stack->push_back(path);
        } else if (e->d_type == DT_REG && readFiles) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (adviseRandom)
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
            // Any read that does not fail counts, including a read of 0 bytes from an empty file.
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
        // Taking the most recently pushed directory first makes the walk depth-first.
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        files += readDirectory(dir, &stack, true, adviseRandom);
    }
    return files;
}

std::size_t bareReadTreeParallel(const std::string& root, unsigned readers)
{
    std::mutex mutex;
    std::condition_variable more;
    std::deque<std::string> found;
    // Set under the mutex once the walk ends; readers exit only when it is true and the queue is
    // empty.
    bool walked = false;
    std::size_t files = 0;
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < readers; ++i) {
        pool.emplace_back([&] {
            char buffer[10240];
            std::unique_lock lock(mutex);
            for (;;) {
                more.wait(lock, [&] { return walked || !found.empty(); });
                // The wait returned with nothing queued, so `walked` is true and no more paths
                // will come.
                if (found.empty())
                    return;
                const std::string path = std::move(found.front());
                found.pop_front();
                // Releases the lock during the open and read so the walker and other readers can
                // proceed.
                lock.unlock();
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                const bool read = fd >= 0 && ::read(fd, buffer, sizeof buffer) >= 0;
                if (fd >= 0)
                    ::close(fd);
                lock.lock();
                // The shared count is updated under the lock and read only after every thread has
                // joined.
                files += read ? 1 : 0;
            }
        });
    }
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        DIR* d = ::opendir(dir.c_str());
        if (!d)
            continue;
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::string path = dir + "/" + e->d_name;
            if (e->d_type == DT_DIR) {
                stack.push_back(std::move(path));
            } else if (e->d_type == DT_REG) {
                const std::lock_guard lock(mutex);
                found.push_back(std::move(path));
                more.notify_one();
            }
        }
        ::closedir(d);
    }
    {
        const std::lock_guard lock(mutex);
        walked = true;
    }
    // Wakes every reader, including idle ones, so each can drain the queue and return.
    more.notify_all();
    for (std::thread& t : pool)
        t.join();
    return files;
}

std::size_t floorReadTree(const std::string& root)
{
    std::size_t files = 0;
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        // Example: a directory with 2 subdirectories and 3 files. This call pushes the 2
        // subdirectories and returns 0, and the next call reads the 3 files without pushing
        // anything.
        readDirectory(dir, &stack, false, false);
        files += readDirectory(dir, nullptr, true, false);
    }
    return files;
}

std::size_t statTree(const std::string& root)
{
    // What the read-ahead's check costs: one fstatat of each file by name in
    // its open folder, the folders walked as the bare read walks them.
    std::size_t files = 0;
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        DIR* d = ::opendir(dir.c_str());
        if (!d)
            continue;
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            if (e->d_type == DT_DIR) {
                stack.push_back(dir + "/" + e->d_name);
            } else if (e->d_type == DT_REG) {
                struct stat st {};
                // The name is resolved against the open directory's descriptor, and flag 0 follows
                // a final symbolic link.
                if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0)
                    ++files;
            }
        }
        ::closedir(d);
    }
    return files;
}
