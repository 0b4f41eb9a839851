#pragma once
// The file pane: the names of the listed files of one directory, under the
// current mask, in the host's order.

#include "core/name_order.h"

#include <functional>
#include <string>
#include <vector>

namespace ondrilo::core {

class FilePane {
public:
    explicit FilePane(const NameOrder& order) : order_(order) {}

    const std::string& directory() const { return directory_; }
    const std::string& mask() const { return mask_; }
    const std::vector<std::string>& entries() const { return entries_; }
    std::size_t count() const { return entries_.size(); }

    // A changed mask re-reads the directory.
    void setMask(std::string mask);
    void reread();
    // Used by the directory pane, which has read the names already.
    void show(std::string directory, std::vector<std::string> names);

    std::function<void()> changed;

private:
    const NameOrder& order_;
    std::string directory_;
    std::string mask_ = "*.*";
    std::vector<std::string> entries_;
};

}  // namespace ondrilo::core
