#pragma once
// ondrilo-index run as a script runs it, from a directory of the test's own.

#include "support/temp_tree.h"

#include <string>
#include <vector>

namespace ondrilo::test {

inline const std::string kIndex = ONDRILO_INDEX_PROGRAM;

inline Ran runIndex(std::vector<std::string> args, const std::string& directory = {},
                    const std::vector<std::string>& environment = {}, const std::string& program = kIndex)
{
    args.insert(args.begin(), program);
    return runProgram(args, directory, environment);
}

}  // namespace ondrilo::test
