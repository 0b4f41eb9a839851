#pragma once
// A real temporary directory for a test, made in a few lines and removed at
// the end; and a way to run a check as an unprivileged user, since the tests
// run as root in CI and root passes every permission check.

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ondrilo::test {

class TempTree {
public:
    TempTree();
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

// Runs the check in a child process as the user "nobody" when we are root,
// else as ourselves; the child's return value (0 for success) is returned,
// 97 when no child could run, 98 when it did not exit by itself.
int runUnprivileged(const std::function<int()>& check);
// Runs the check in a child process, so limits it sets stay there.
int runInChild(const std::function<int()>& check);
bool isRoot();

// A program run to its end: its exit status (128 + the signal's number when
// a signal ended it) and what it wrote.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs `argv` in `directory` (the current one when empty) with standard
// input from /dev/null; `environment` entries ("NAME=value") are added.
Ran runProgram(const std::vector<std::string>& argv, const std::string& directory = {},
               const std::vector<std::string>& environment = {});
// Starts it and returns at once; the caller waits for the child.
pid_t startProgram(const std::vector<std::string>& argv, const std::string& directory = {});
int waitForProgram(pid_t pid);

// The message of the program's failure that `action` raises, or "no failure".
std::string failureOf(const std::function<void()>& action);

}  // namespace ondrilo::test
