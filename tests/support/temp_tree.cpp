#include "support/temp_tree.h"

#include "core/failure.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ondrilo::test {

namespace fs = std::filesystem;

TempTree::TempTree()
{
    std::string pattern = (fs::temp_directory_path() / "ondrilo-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // Let an unprivileged child reach the tree.
    fs::permissions(root_, fs::perms::all);
}

TempTree::~TempTree()
{
    std::error_code ec;
    // Restore permissions a test may have taken away, so removal succeeds.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

std::string TempTree::path(std::string_view relative) const
{
    return root_ + "/" + std::string(relative);
}

std::string TempTree::file(std::string_view relative, std::string_view bytes) const
{
    const std::string p = path(relative);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempTree::dir(std::string_view relative) const
{
    const std::string p = path(relative);
    fs::create_directories(p);
    return p;
}

std::string TempTree::link(std::string_view relative, std::string_view target) const
{
    const std::string p = path(relative);
    fs::create_directories(fs::path(p).parent_path());
    fs::create_symlink(std::string(target), p);
    return p;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const core::Failure& failure) {
        return failure.what();
    }
    return "no failure";
}

bool isRoot()
{
    return ::geteuid() == 0;
}

namespace {

int runForked(const std::function<int()>& check, bool dropPrivileges)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return 97;  // no child ran: never a success
    if (pid == 0) {
        if (dropPrivileges && isRoot() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return 97;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace

int runUnprivileged(const std::function<int()>& check)
{
    return runForked(check, true);
}

int runInChild(const std::function<int()>& check)
{
    return runForked(check, false);
}

}  // namespace ondrilo::test
