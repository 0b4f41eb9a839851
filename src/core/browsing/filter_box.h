#pragma once
// The filter box: descriptions and masks in turn, separated by "|"; the
// chosen entry's mask is the file pane's.

#include "core/browsing/file_pane.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrilo::core {

class FilterBox {
public:
    struct Entry {
        std::string description;
        std::string mask;
    };

    explicit FilterBox(FilePane& files) : files_(files) {}

    const std::string& filter() const { return filter_; }
    // A text that differs (without regard to case) rebuilds the entries,
    // selects the first and applies its mask; an equal text changes nothing.
    void setFilter(std::string_view text);
    const std::vector<Entry>& entries() const { return entries_; }
    int selected() const { return selected_; }
    void choose(int index);

    std::function<void()> changed;

private:
    FilePane& files_;
    std::string filter_;
    std::vector<Entry> entries_;
    int selected_ = -1;
};

}  // namespace ondrilo::core
