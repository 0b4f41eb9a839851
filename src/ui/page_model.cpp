/*
 * Shows a LineList in the page view, one row per line through showOnOneRow. As the list's observer
 * it keeps shown_, the rows the view was told of; appends at the end while batching stay untold
 * until flush announces them as one insert, and every other insert or removal flushes first.
 */
#include "ui/page_model.h"

#include "text/text_codec.h"

namespace ondrilo::ui {

using text::showOnOneRow;

// Lines already in the list count as shown from the start.
PageModel::PageModel(core::LineList& lines, QObject* parent)
    : QAbstractListModel(parent), lines_(lines), shown_(lines.count())
{
    lines_.setObserver(this);
}

PageModel::~PageModel()
{
    lines_.setObserver(nullptr);
}

int PageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

QModelIndex PageModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= shown_)
        return {};
    return createIndex(row, 0);
}

QVariant PageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    return showOnOneRow(lines_.lines()[static_cast<std::size_t>(index.row())]);
}

void PageModel::setBatching(bool batching)
{
    batching_ = batching;
    if (!batching_)
        flush();
}

void PageModel::flush()
{
    const core::Position total = lines_.count();
    if (total <= shown_)
        return;
    changing_ = true;
    beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(total - 1));
    shown_ = total;
    endInsertRows();
    changing_ = false;
}

void PageModel::linesAboutToInsert(core::Position first, core::Position count)
{
    changeCount_ = count;
    // count() still holds the old total here, so first equal to it marks an append at the end.
    announced_ = !(batching_ && first == lines_.count());
    if (!announced_)
        return;
    flush();
    changing_ = true;
    // Example: inserting 2 lines at position 4 announces rows 4 to 5.
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
}

void PageModel::linesInserted()
{
    if (!announced_)
        return;
    shown_ += changeCount_;
    endInsertRows();
    changing_ = false;
}

void PageModel::linesAboutToRemove(core::Position first, core::Position count)
{
    // Flushed first so that the rows removed lie within those the view knows.
    flush();
    changeCount_ = count;
    changing_ = true;
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
}

void PageModel::linesRemoved()
{
    shown_ -= changeCount_;
    endRemoveRows();
    changing_ = false;
}

void PageModel::lineChanged(core::Position index)
{
    // A line past shown_ is not yet a row of the view, so its change needs no signal.
    if (index >= shown_)
        return;  // shown with the next flush
    const QModelIndex i = createIndex(static_cast<int>(index), 0);
    emit dataChanged(i, i);
}

}  // namespace ondrilo::ui
