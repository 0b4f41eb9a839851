#pragma once
// ondrilo-index: the page builder without a window, for scripts.

namespace ondrilo::cli {

// Runs the command with its arguments and returns its exit status: 0 all
// well, 1 a file error, 2 a usage error, 3 a page written without what could
// not be read, 128 + the signal's number when interrupted.
int runIndex(int argc, char** argv);

}  // namespace ondrilo::cli
