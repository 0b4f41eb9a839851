#include "support/temp_tree.h"

#include "core/failure.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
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

namespace {

[[noreturn]] void execIn(const std::vector<std::string>& argv, const std::string& directory,
                         const std::vector<std::string>& environment)
{
    if (!directory.empty() && ::chdir(directory.c_str()) != 0)
        ::_exit(126);
    if (!directory.empty())
        ::setenv("PWD", directory.c_str(), 1);
    for (const std::string& e : environment)
        ::putenv(const_cast<char*>(e.c_str()));
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

std::string drain(int fd)
{
    std::string bytes;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

int waitForProgram(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t startProgram(const std::vector<std::string>& argv, const std::string& directory)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        execIn(argv, directory, {});
    return pid;
}

Ran runProgram(const std::vector<std::string>& argv, const std::string& directory,
               const std::vector<std::string>& environment)
{
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (const int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        execIn(argv, directory, environment);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Standard error is read on a thread of its own, so that neither pipe
    // can fill while the other is read.
    std::string errText;
    std::thread errors([&] { errText = drain(err[0]); });
    Ran ran;
    ran.out = drain(out[0]);
    errors.join();
    ran.err = std::move(errText);
    ran.status = waitForProgram(pid);
    return ran;
}

int runUnprivileged(const std::function<int()>& check)
{
    return runForked(check, true);
}

int runInChild(const std::function<int()>& check)
{
    return runForked(check, false);
}

}  // namespace ondrilo::test
