#pragma once
// The file pane's mask: one or more patterns separated by ";", with * and ?,
// matched without regard to case; "*.*" matches every name, also one
// without a dot.

#include <string>
#include <string_view>
#include <vector>

namespace ondrilo::core {

class Mask {
public:
    explicit Mask(std::string_view text);
    bool matches(std::string_view name) const;

private:
    std::vector<std::string> patterns_;
    bool all_ = false;
};

// Case-insensitive ASCII comparison, used by the filter box.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ondrilo::core
