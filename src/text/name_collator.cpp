#include "text/name_collator.h"

#include "text/text_codec.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

namespace ondrilo::text {

NameCollator::NameCollator() : collator_(std::make_unique<QCollator>())  // the user's locale
{
    collator_->setCaseSensitivity(Qt::CaseInsensitive);
}

NameCollator::~NameCollator() = default;

void NameCollator::sort(std::vector<std::string>& names) const
{
    if (names.size() < 2)
        return;
    const QCollator& collator = *collator_;
    // One sort key per name: a large directory compares keys, not strings.
    // Folded first, since the C locale collates by code points, case and all.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const auto& name : names)
        keys.push_back(collator.sortKey(showBytes(name).toCaseFolded()));
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : names[a] < names[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

}  // namespace ondrilo::text
