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
    // Folded first, since the C locale collates by code points, case and all.
    const auto folded = [&](const std::string& name) { return showBytes(name).toCaseFolded(); };
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // A large directory compares sort keys, made once per name; most hold a
    // handful of names, which cost less to compare than to make keys for.
    // Both give the collator's one order.
    constexpr std::size_t kKeysFrom = 16;
    if (names.size() < kKeysFrom) {
        std::vector<QString> texts;
        texts.reserve(names.size());
        for (const auto& name : names)
            texts.push_back(folded(name));
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const int c = collator.compare(texts[a], texts[b]);
            return c != 0 ? c < 0 : names[a] < names[b];
        });
    } else {
        // Each name's text lives only while its key is made: a big
        // directory's memory is its keys alone.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(names.size());
        for (const auto& name : names)
            keys.emplace_back(collator.sortKey(folded(name)));
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const int c = keys[a].compare(keys[b]);
            return c != 0 ? c < 0 : names[a] < names[b];
        });
    }
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

}  // namespace ondrilo::text
