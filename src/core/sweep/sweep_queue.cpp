/*
 * Keeps the queue in two vectors: `taken_` holds positions 0 to `taken_.size() - 1` in order, and
 * `ahead_` holds the rest reversed, so the next position is its back. `take` moves that back entry
 * onto the end of `taken_`. `insertBehind` puts new entries into whichever vector holds the slot,
 * and `at` and `lines` map queue positions onto both vectors.
 */
#include "core/sweep/sweep_queue.h"

#include "core/failure.h"

#include <iterator>

namespace ondrilo::core {

bool Lineage::includes(const Identity& id) const
{
    // Walks from this directory up through each parent until a null parent ends the chain.
    for (const Lineage* l = this; l; l = l->parent.get()) {
        if (l->identity == id)
            return true;
    }
    return false;
}

std::vector<std::string> SweepQueue::lines() const
{
    std::vector<std::string> paths;
    paths.reserve(size());
    for (const Entry& e : taken_)
        paths.push_back(e.path);
    // Reading `ahead_` backwards yields its positions in queue order.
    for (auto e = ahead_.rbegin(); e != ahead_.rend(); ++e)
        paths.push_back(e->path);
    return paths;
}

void SweepQueue::add(Entry entry)
{
    // The front of `ahead_` is the last queue position; inserting there shifts every entry still
    // ahead.
    ahead_.insert(ahead_.begin(), std::move(entry));
}

void SweepQueue::clear()
{
    taken_.clear();
    ahead_.clear();
}

const SweepQueue::Entry* SweepQueue::take(Position position)
{
    if (position < 0)
        return nullptr;
    const auto p = static_cast<std::size_t>(position);
    if (p < taken_.size())
        return &taken_[p];
    // Only the next position in order can be taken: with 2 taken, take(3) returns nothing.
    if (p > taken_.size() || ahead_.empty())
        return nullptr;
    taken_.push_back(std::move(ahead_.back()));
    ahead_.pop_back();
    return &taken_.back();
}

void SweepQueue::insertBehind(Position position, std::vector<Entry> entries)
{
    // Nothing to queue changes nothing, also where the queue was emptied.
    if (entries.empty())
        return;
    // -1 queues at the very front; position size() - 1 appends at the end.
    if (position < -1 || static_cast<std::size_t>(position + 1) > size())
        throw Failure("Unable to insert a line");
    const auto at = static_cast<std::size_t>(position + 1);
    if (at >= taken_.size()) {
        // Behind the last position taken, or among those still ahead.
        const auto from = ahead_.end() - static_cast<std::ptrdiff_t>(at - taken_.size());
        ahead_.insert(from, std::make_move_iterator(entries.rbegin()), std::make_move_iterator(entries.rend()));
        return;
    }
    taken_.insert(taken_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(entries.begin()),
                  std::make_move_iterator(entries.end()));
}

const SweepQueue::Entry& SweepQueue::at(Position position) const
{
    if (position < 0 || static_cast<std::size_t>(position) >= size())
        throw Failure("List index out of bounds (" + std::to_string(position) + ")");
    const auto p = static_cast<std::size_t>(position);
    // Position p past `taken_` sits at `ahead_.size() - 1 - (p - taken_.size())`.
    return p < taken_.size() ? taken_[p] : ahead_[ahead_.size() - 1 - (p - taken_.size())];
}

}  // namespace ondrilo::core
