#pragma once
// The file pane: the names of the listed files of one directory, under the
// current mask, in the host's order.

#include "core/browsing/name_order.h"
#include "core/reading/listing.h"

#include <functional>
#include <string>
#include <vector>

namespace ondrilo::core {

class FilePane {
public:
    explicit FilePane(const NameOrder& order) : order_(order) {}

    const std::string& directory() const { return directory_; }
    const std::string& mask() const { return mask_; }
    // In the host's order. The names are sorted when first asked for: the
    // sweep's first pass moves the pane through every directory, and no one
    // looks at most of those lists.
    const std::vector<std::string>& entries() const;
    std::size_t count() const { return entries_.size(); }

    // A changed mask re-reads the directory.
    void setMask(std::string mask);
    void reread();
    // What a listed name that is a symbolic link leads to; none for a
    // regular file.
    const Identity* linkTarget(const std::string& name) const;

    // Used by the directory pane, which has read the names already.
    void show(std::string directory, std::vector<std::string> names,
              std::unordered_map<std::string, Identity> linkTargets = {});

    std::function<void()> changed;

private:
    const NameOrder& order_;
    std::string directory_;
    std::string mask_ = "*.*";
    mutable std::vector<std::string> entries_;
    std::unordered_map<std::string, Identity> linkTargets_;
    mutable bool sorted_ = true;
};

}  // namespace ondrilo::core
