/*
 * LineList keeps the lines in one vector and tells an optional observer of each change. An insert
 * or a removal is reported twice: an about-to call naming the range before the vector changes,
 * then a done call after it. A replace is reported once, after the new line is in place. Bad
 * indexes throw the program's own messages.
 */
#include "core/page/line_list.h"

#include "core/failure.h"

#include <iterator>

namespace ondrilo::core {

void LineList::checkIndex(Position index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= lines_.size())
        throw Failure("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& LineList::at(Position index) const
{
    checkIndex(index);
    return lines_[static_cast<std::size_t>(index)];
}

void LineList::add(std::string line)
{
    // The new line will stand at the old count, so that is the range's first position.
    if (observer_)
        observer_->linesAboutToInsert(count(), 1);
    lines_.push_back(std::move(line));
    if (observer_)
        observer_->linesInserted();
}

void LineList::addAll(std::vector<std::string> lines)
{
    insertAll(static_cast<Position>(lines_.size()), std::move(lines));
}

void LineList::insertAll(Position index, std::vector<std::string> lines)
{
    // Index equal to the size appends: with three lines, 3 appends and 4 throws.
    if (index < 0 || static_cast<std::size_t>(index) > lines_.size())
        throw Failure("Unable to insert a line");
    // Nothing inserted, so the observer hears nothing, not an empty range.
    if (lines.empty())
        return;
    const auto first = static_cast<std::size_t>(index);
    if (observer_)
        observer_->linesAboutToInsert(index, static_cast<Position>(lines.size()));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
    if (observer_)
        observer_->linesInserted();
}

void LineList::replace(Position index, std::string line)
{
    checkIndex(index);
    lines_[static_cast<std::size_t>(index)] = std::move(line);
    if (observer_)
        observer_->lineChanged(index);
}

void LineList::remove(Position index)
{
    checkIndex(index);
    const auto i = static_cast<std::size_t>(index);
    if (observer_)
        observer_->linesAboutToRemove(index, 1);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
    if (observer_)
        observer_->linesRemoved();
}

void LineList::clear()
{
    // An empty list sends no notice, not a removal of zero lines.
    if (lines_.empty())
        return;
    if (observer_)
        observer_->linesAboutToRemove(0, count());
    lines_.clear();
    if (observer_)
        observer_->linesRemoved();
}

}  // namespace ondrilo::core
