/*
 * The filter box parses a filter text into description and mask pairs and keeps the chosen index.
 * Choosing an entry pushes its mask into the file pane, which re-reads its directory.
 */
#include "core/browsing/filter_box.h"

#include "core/reading/mask.h"

namespace ondrilo::core {

void FilterBox::setFilter(std::string_view text)
{
    // While filter_ is empty, every call rebuilds, even for empty text.
    if (!filter_.empty() && equalsIgnoringCase(text, filter_))
        return;
    filter_ = std::string(text);
    entries_.clear();
    std::vector<std::string_view> parts;
    std::string_view rest = filter_;
    // "Text|*.txt|All|*.*" splits into four parts and two entries. An odd last part is dropped:
    // "A|*.a|B" gives one entry. Empty text gives no entries.
    while (true) {
        const auto bar = rest.find('|');
        parts.push_back(rest.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        entries_.push_back({std::string(parts[i]), std::string(parts[i + 1])});
    selected_ = -1;
    if (changed)
        changed();
    // With no entries, choose(-1) returns at once and the pane keeps its old mask.
    choose(entries_.empty() ? -1 : 0);
}

void FilterBox::choose(int index)
{
    // Out-of-range indices are ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return;
    selected_ = index;
    if (changed)
        changed();
    files_.setMask(entries_[static_cast<std::size_t>(index)].mask);
}

}  // namespace ondrilo::core
