#pragma once
// One integer type for positions in the program's lists: page lines, queue
// entries and pane entries. -1 stands for "no position", as a selection
// without a selected entry reads.

#include <cstdint>

namespace ondrilo::core {

using Position = std::int64_t;
inline constexpr Position kNoPosition = -1;

}  // namespace ondrilo::core
