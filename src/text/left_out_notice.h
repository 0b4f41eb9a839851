#pragma once
// What a sweep left out, in the pieces both front ends tell it by: how many
// directories of each kind, and their paths, each with the reason the
// system gave. The window shows the counts and the first ten paths in one
// message; the command line names each path with its reason, and the
// directories past the bound by their count.

#include "core/sweep/page_builder.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace ondrilo::text {

struct LeftOutNotice {
    enum class Kind {
        PastTheBound,     // swept, but its subdirectories are not on the page
        CannotBeEntered,  // never queued
        Vanished,         // could no longer be entered when its turn came
    };
    struct Count {
        Kind kind;
        std::size_t count;
    };
    struct Path {
        Kind kind;
        std::string path;    // bytes, as the sweep met it
        std::string reason;  // the system's, as the sweep gave it; empty where it gave none
    };

    std::vector<Count> counts;  // each kind met, in the order above
    std::vector<Path> paths;    // in the same order, as many as were asked for
    std::size_t morePaths = 0;  // the paths past those
};

constexpr std::size_t kEveryPath = std::numeric_limits<std::size_t>::max();

LeftOutNotice leftOutNotice(const core::LeftOut& leftOut, std::size_t firstPaths = kEveryPath);

}  // namespace ondrilo::text
