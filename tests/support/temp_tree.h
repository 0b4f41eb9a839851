#pragma once
// A real temporary directory for a test, made in a few lines and removed at
// the end; and a way to run a check as an unprivileged user, since the tests
// run as root in CI and root passes every permission check.

#include <functional>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ondrilo::test {

class TempTree {
public:
    TempTree();
    // In another folder than the temporary one (another file system).
    explicit TempTree(const std::string& under);
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(std::string_view relative) const;
    // Makes the file (and the directories above it) with the given bytes.
    std::string file(std::string_view relative, std::string_view bytes = {}) const;
    std::string dir(std::string_view relative) const;
    std::string link(std::string_view relative, std::string_view target) const;

private:
    std::string root_;
};

std::string readFile(const std::string& path);

// 50 folders of 50 folders below `top`, each inner one with one page: the
// tree in which the sweep's bound keeps the last ten folders' subdirectories
// off the page (folder k stands at queue position 1 + 51k).
void makeFiftyByFifty(const TempTree& tree, std::string_view top);
// How often `part` stands in `text`.
std::size_t countOf(std::string_view text, std::string_view part);

// Runs the check in a child process as the user "nobody" when we are root,
// else as ourselves; the child's return value (0 for success) is returned,
// 97 when no child could run, 98 when it did not exit by itself.
int runUnprivileged(const std::function<int()>& check);
// Runs the check in a child process, so limits it sets stay there.
int runInChild(const std::function<int()>& check);
bool isRoot();

// How a program ended: its exit status, or the signal that killed it (an
// exit with status 130 and a death by SIGINT are different things to a
// shell script, so they are told apart).
struct Ended {
    int status = -1;  // the exit status, -1 when a signal ended it
    int signal = 0;   // the signal that ended it, 0 when it exited
};

// A program run to its end, with what it wrote.
struct Ran : Ended {
    std::string out;
    std::string err;
};

// What a child inherits beyond its arguments.
struct Launch {
    std::string directory;                 // the current one when empty
    std::vector<std::string> environment;  // "NAME=value", added to ours
    // Blocked in the child before the exec: a signal sent at once stays
    // pending until the program unblocks it, which it does only once its
    // handlers are in place. A test thus sends a signal that the program
    // meets at its first check, on any machine.
    std::vector<int> blockedSignals;
    std::vector<int> ignoredSignals;  // set to SIG_IGN before the exec
    long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes, none when < 0
    long openFiles = -1;              // RLIMIT_NOFILE, none when < 0
    long stackBytes = -1;             // RLIMIT_STACK, none when < 0
    long addressSpace = -1;           // RLIMIT_AS in bytes (ulimit -v), none when < 0
    bool oneCpu = false;              // on one CPU, the first this process may use
    // Files covered by an empty one for the child alone (a mount namespace
    // of its own, so root only): a library it cannot load, say.
    std::vector<std::string> hidden;
    int standardOutput = -1;  // a descriptor for standard output (else a pipe, or inherited)
    // Traced by the test (PTRACE_TRACEME): the program stops at its start,
    // and a test can stop it at a system call it makes.
    bool traced = false;
};

// Runs `argv` with standard input from /dev/null and returns once it ended.
// The child only calls what is safe after a fork: everything it needs is
// made before.
Ran runProgram(const std::vector<std::string>& argv, const std::string& directory = {},
               const std::vector<std::string>& environment = {});
Ran runProgram(const std::vector<std::string>& argv, const Launch& launch);
// Starts it and returns at once; the caller waits for the child.
pid_t startProgram(const std::vector<std::string>& argv, const Launch& launch = {});
// Whether a file named `name` appears in the folder `markers` (a test's
// FUSE server marks what it did there), watched by inotify: as soon as it
// does, or not within a minute, far beyond any machine.
bool markedWithin(const std::string& markers, const char* name);
Ended waitForProgram(pid_t pid);

// The message of the program's failure that `action` raises, or "no failure".
std::string failureOf(const std::function<void()>& action);

// This thread, and the threads it starts meanwhile, on one of its CPUs
// while it lasts: the read-ahead chooses its way from the CPUs it may use.
class OnOneCpu {
public:
    OnOneCpu();
    ~OnOneCpu();
    OnOneCpu(const OnOneCpu&) = delete;
    OnOneCpu& operator=(const OnOneCpu&) = delete;

private:
    cpu_set_t before_;
};

}  // namespace ondrilo::test
