/*
 * Makes temporary directory trees for tests and runs checks and programs in child processes. A
 * TempTree creates a uniquely named folder with mkdtemp, and its helpers build files, folders and
 * links by path below it. Its destructor gives back owner permissions before removing everything.
 * runUnprivileged and runInChild both fork through runForked and return the check's exit status.
 * Exec prepares arguments, environment, CPU set and signal mask before the fork, so the child only
 * makes system calls; startProgram and runProgram use it, and runProgram drains both output pipes
 * before waitForProgram reaps the child. OnOneCpu pins the calling thread to one CPU until it is
 * destroyed.
 */
#include "support/temp_tree.h"

#include "core/failure.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ondrilo::test {

namespace fs = std::filesystem;

TempTree::TempTree() : TempTree(fs::temp_directory_path().string()) {}

TempTree::TempTree(const std::string& under)
{
    // mkdtemp replaces the six X's inside the buffer itself, so pattern holds the new folder's
    // name afterwards.
    std::string pattern = (fs::path(under) / "ondrilo-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // Let an unprivileged child reach the tree.
    fs::permissions(root_, fs::perms::all);
}

TempTree::~TempTree()
{
    // Every filesystem call here takes the error code, so a failure leaves files behind instead of
    // throwing from a destructor.
    std::error_code ec;
    // Restore permissions a test may have taken away, so removal succeeds.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // fs::permissions follows symlinks, so links are skipped and their targets, which may lie
        // outside the tree, stay untouched.
        if (!it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

// Plain concatenation with no normalisation: "a/b" under root R gives "R/a/b".
std::string TempTree::path(std::string_view relative) const
{
    return root_ + "/" + std::string(relative);
}

std::string TempTree::file(std::string_view relative, std::string_view bytes) const
{
    const std::string p = path(relative);
    fs::create_directories(fs::path(p).parent_path());
    // Binary mode writes the bytes as given, NULs and CR LF included; an existing file is
    // truncated.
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
    // The target is stored exactly as given, so a relative target resolves from the link's folder,
    // and the target need not exist.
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

void makeFiftyByFifty(const TempTree& tree, std::string_view top)
{
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 50; ++j) {
            char name[64];
            // Paths run from /d00/e00/f.htm to /d49/e49/f.htm, giving 2,500 pages, each with the
            // title "t".
            std::snprintf(name, sizeof name, "/d%02d/e%02d/f.htm", i, j);
            tree.file(std::string(top) + name, "<title>t</title>");
        }
    }
}

std::size_t countOf(std::string_view text, std::string_view part)
{
    std::size_t n = 0;
    // Matches are counted without overlap, since each search resumes after the previous match:
    // "aa" stands twice in "aaaa", not three times.
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Only core::Failure is caught; any other exception passes to the caller.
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

// The parent reports its own failures with fixed values: 97 when fork or waitpid failed, 98 when
// the child did not exit normally, and 99 from the child when dropping privileges failed.
int runForked(const std::function<int()>& check, bool dropPrivileges)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return 97;  // no child ran: never a success
    if (pid == 0) {
        // Supplementary groups go first, then the group, then the user, since after setuid the
        // process may no longer change its groups.
        if (dropPrivileges && isRoot() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return 97;
    // WEXITSTATUS keeps only the low eight bits of the check's return value.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace

namespace {

// Everything a child needs, made before the fork: after it, only calls
// that are safe in a forked copy of a threaded process are made.
class Exec {
public:
    // argv_ and env_ are filled completely before any pointers are taken, since a later push_back
    // could move the strings' characters.
    Exec(const std::vector<std::string>& argv, const Launch& launch) : launch_(launch)
    {
        for (const std::string& a : argv)
            argv_.push_back(a);
        for (char** e = environ; *e; ++e) {
            const std::string_view entry = *e;
            // With a directory given, the inherited PWD is dropped and replaced by one naming that
            // directory.
            if (!launch.directory.empty() && entry.rfind("PWD=", 0) == 0)
                continue;
            env_.emplace_back(entry);
        }
        if (!launch.directory.empty())
            env_.push_back("PWD=" + launch.directory);
        for (const std::string& e : launch.environment) {
            // The name keeps its "=", so "FOO=1" replaces "FOO=0" but leaves "FOOBAR=0" in place.
            const std::string name = e.substr(0, e.find('=') + 1);
            std::erase_if(env_, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
            env_.push_back(e);
        }
        for (std::string& a : argv_)
            argvPointers_.push_back(a.data());
        argvPointers_.push_back(nullptr);
        for (std::string& e : env_)
            envPointers_.push_back(e.data());
        envPointers_.push_back(nullptr);
        // The first CPU this process may run on, chosen before the fork.
        CPU_ZERO(&cpus_);
        if (launch.oneCpu) {
            cpu_set_t mine;
            CPU_ZERO(&mine);
            ::sched_getaffinity(0, sizeof mine, &mine);
            // Only the lowest-numbered CPU this process may run on goes into cpus_. With oneCpu
            // false, the set stays empty and run never applies it.
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &mine)) {
                    CPU_SET(cpu, &cpus_);
                    break;
                }
            }
        }
        sigemptyset(&blocked_);
        for (const int signal : launch.blockedSignals)
            sigaddset(&blocked_, signal);
    }

    // The signals are blocked from the fork on, so one sent as soon as this
    // returns cannot reach the child before its mask is set.
    pid_t fork() const
    {
        sigset_t old;
        ::pthread_sigmask(SIG_BLOCK, &blocked_, &old);
        // The blocked set is added to this thread's mask only around the fork. The parent restores
        // its old mask right away, while the child keeps the blocked mask until run sets it.
        const pid_t pid = ::fork();
        // A failed fork returns -1, which is also non-zero, so the parent's mask is restored in
        // that case too.
        if (pid != 0)
            ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return pid;
    }

    // In the child: no allocation, no locks.
    [[noreturn]] void run(int out, int err) const
    {
        // Each failed step exits with its own code: 126 for chdir, 124 for hiding files, 125 for
        // ptrace, and 127 for execve.
        if (!launch_.directory.empty() && ::chdir(launch_.directory.c_str()) != 0)
            ::_exit(126);
        // Standard input alone: the program inherits no other copy of it.
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(null, STDIN_FILENO);
        // A given standardOutput descriptor wins over the pipe; with neither, the child keeps the
        // parent's standard output. The pipes were made close-on-exec, so only the dup2 copies
        // survive the exec.
        if (launch_.standardOutput >= 0)
            ::dup2(launch_.standardOutput, STDOUT_FILENO);
        else if (out >= 0)
            ::dup2(out, STDOUT_FILENO);
        if (err >= 0)
            ::dup2(err, STDERR_FILENO);
        // Ignored dispositions survive execve, unlike handlers, so the program starts with these
        // signals ignored.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (const int signal : launch_.ignoredSignals)
            ::sigaction(signal, &ignore, nullptr);
        if (launch_.fileSizeLimit >= 0) {
            // Soft and hard limits are both set to the same value.
            const rlimit limit{static_cast<rlim_t>(launch_.fileSizeLimit), static_cast<rlim_t>(launch_.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (launch_.openFiles >= 0) {
            const rlimit limit{static_cast<rlim_t>(launch_.openFiles), static_cast<rlim_t>(launch_.openFiles)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (launch_.stackBytes >= 0) {
            const rlimit limit{static_cast<rlim_t>(launch_.stackBytes), static_cast<rlim_t>(launch_.stackBytes)};
            ::setrlimit(RLIMIT_STACK, &limit);
        }
        if (launch_.addressSpace >= 0) {
            const rlimit limit{static_cast<rlim_t>(launch_.addressSpace), static_cast<rlim_t>(launch_.addressSpace)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (launch_.oneCpu)
            ::sched_setaffinity(0, sizeof cpus_, &cpus_);
        if (!launch_.hidden.empty()) {
            // The new mount namespace is made private first, so the /dev/null bind mounts over the
            // hidden files are seen by this child alone.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(124);
            for (const std::string& file : launch_.hidden) {
                if (::mount("/dev/null", file.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    ::_exit(124);
            }
        }
        ::sigprocmask(SIG_SETMASK, &blocked_, nullptr);
        // After PTRACE_TRACEME, the execve below stops the child for the tracer.
        if (launch_.traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(125);
        ::execve(argvPointers_[0], argvPointers_.data(), envPointers_.data());
        ::_exit(127);
    }

private:
    // Only a reference is held, so the Launch passed in must outlive this object.
    const Launch& launch_;
    std::vector<std::string> argv_;
    std::vector<std::string> env_;
    std::vector<char*> argvPointers_;
    std::vector<char*> envPointers_;
    sigset_t blocked_{};
    cpu_set_t cpus_{};
};

std::string drain(int fd)
{
    std::string bytes;
    char buf[65536];
    // Reads until end of file, retrying reads cut by a signal and stopping at any other error. The
    // descriptor is closed either way.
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

Ended waitForProgram(pid_t pid)
{
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other error returns the default Ended,
    // with status -1 and signal 0.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return {};
    }
    Ended ended;
    if (WIFEXITED(status))
        ended.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        ended.signal = WTERMSIG(status);
    return ended;
}

pid_t startProgram(const std::vector<std::string>& argv, const Launch& launch)
{
    const Exec exec(argv, launch);
    const pid_t pid = exec.fork();
    // The child inherits the parent's standard output and error, and a failed fork returns a
    // negative pid to the caller.
    if (pid == 0)
        exec.run(-1, -1);
    return pid;
}

Ran runProgram(const std::vector<std::string>& argv, const std::string& directory,
               const std::vector<std::string>& environment)
{
    Launch launch;
    launch.directory = directory;
    launch.environment = environment;
    return runProgram(argv, launch);
}

Ran runProgram(const std::vector<std::string>& argv, const Launch& launch)
{
    const Exec exec(argv, launch);
    int out[2], err[2];
    // Both pipes are close-on-exec, so only the child's dup2 copies on standard output and error
    // reach the program.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = exec.fork();
    if (pid < 0)
        return {};
    if (pid == 0)
        exec.run(out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    // Standard error is read on a thread of its own, so that neither pipe
    // can fill while the other is read.
    std::string errText;
    std::thread errors([&] { errText = drain(err[0]); });
    Ran ran;
    // Standard output is drained on this thread, and the child is reaped only after both pipes
    // have reached end of file.
    ran.out = drain(out[0]);
    errors.join();
    ran.err = std::move(errText);
    // Assigning through the Ended base fills status and signal and leaves out and err alone.
    static_cast<Ended&>(ran) = waitForProgram(pid);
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

bool markedWithin(const std::string& markers, const char* name)
{
    // The watch is set before the first existence check, so a file made between the check and the
    // watch is still seen.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, markers.c_str(), IN_CREATE | IN_MOVED_TO);
    bool seen = fs::exists(markers + "/" + name);
    alignas(inotify_event) char buffer[4096];
    // Each wake-up only empties the event queue and checks for the name again. A poll that times
    // out after 60,000 ms or fails ends the loop, while an event for another file starts a new
    // wait of up to a minute.
    for (pollfd changed{watch, POLLIN, 0}; !seen && ::poll(&changed, 1, 60000) == 1;) {
        (void)!::read(watch, buffer, sizeof buffer);
        seen = fs::exists(markers + "/" + name);
    }
    ::close(watch);
    return seen;
}

OnOneCpu::OnOneCpu()
{
    CPU_ZERO(&before_);
    if (::sched_getaffinity(0, sizeof before_, &before_) != 0)
        throw std::runtime_error("sched_getaffinity failed");
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before_)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    // Passing 0 applies the one-CPU mask to the calling thread only, and threads it starts
    // afterwards inherit that mask.
    if (::sched_setaffinity(0, sizeof one, &one) != 0)
        throw std::runtime_error("sched_setaffinity failed");
}

// The earlier mask is restored on destruction; a failure there is ignored.
OnOneCpu::~OnOneCpu()
{
    ::sched_setaffinity(0, sizeof before_, &before_);
}

}  // namespace ondrilo::test
