/*
 * Gives core's byte lists a Qt face for list views. LineListModel watches a LineList as its
 * observer and tells the view of rows only up to shown_, so lines appended while batching pile up
 * unseen until flush announces them as one insert. DirectoryModel and FileModel keep a copy of
 * their pane's entries, replaced only inside a model reset. All text reaches the view through
 * showBytes, so the lists themselves keep their bytes.
 */
#include "ui/models.h"

#include "ui/text_codec.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace ondrilo::ui {

QString shownLine(const std::string& line)
{
    // The cut is made in bytes, before decoding: a line of 1500 bytes shows its first 1000
    // decoded, then the ellipsis added below.
    constexpr std::size_t kShown = 1000;
    QString shown = showBytes(std::string_view(line).substr(0, kShown));
    shown.replace(QChar(u'\r'), QChar(0x240D));  // the symbols for CR and LF
    shown.replace(QChar(u'\n'), QChar(0x240A));
    shown.replace(QChar(u'\t'), QChar(0x2409));
    if (line.size() > kShown)
        shown += QChar(0x2026);
    return shown;
}

// shown_ starts at the list's current size, so the lines already there count as told to the view;
// every later change reaches the observer hooks below.
LineListModel::LineListModel(core::LineList& lines, QObject* parent)
    : QAbstractListModel(parent), lines_(lines), shown_(lines.size())
{
    lines_.setObserver(this);
}

LineListModel::~LineListModel()
{
    // Unregistered here so the list calls no hook on a destroyed model.
    lines_.setObserver(nullptr);
}

int LineListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

QModelIndex LineListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || static_cast<std::size_t>(row) >= shown_)
        return {};
    return createIndex(row, 0);
}

QVariant LineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    return shownLine(lines_.lines()[static_cast<std::size_t>(index.row())]);
}

void LineListModel::setBatching(bool batching)
{
    batching_ = batching;
    if (!batching_)
        flush();
}

void LineListModel::flush()
{
    const std::size_t total = lines_.size();
    // Nothing appended since the last announcement, so no empty insert is sent.
    if (total <= shown_)
        return;
    changing_ = true;
    // Example: 10 rows shown and 3 lines appended while batching gives one insert of rows 10 to
    // 12, after which shown_ is 13.
    beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(total - 1));
    shown_ = total;
    endInsertRows();
    changing_ = false;
}

void LineListModel::linesAboutToInsert(std::size_t first, std::size_t count)
{
    changeCount_ = count;
    // Before the insert, lines_.size() still holds the old count, so first equal to it marks an
    // append at the end; only such an append made while batching is left unannounced, for flush to
    // count later.
    announced_ = !(batching_ && first == lines_.size());
    if (!announced_)
        return;
    // Any other insert first catches the view up, so shown_ equals the list's size and the
    // announced rows line up with the list.
    flush();
    changing_ = true;
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
}

void LineListModel::linesInserted()
{
    if (!announced_)
        return;
    shown_ += changeCount_;
    endInsertRows();
    changing_ = false;
}

void LineListModel::linesAboutToRemove(std::size_t first, std::size_t count)
{
    // Flushed first so that every removed row lies within what the view was told.
    flush();
    changeCount_ = count;
    changing_ = true;
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
}

void LineListModel::linesRemoved()
{
    shown_ -= changeCount_;
    endRemoveRows();
    changing_ = false;
}

void LineListModel::lineChanged(std::size_t index)
{
    if (index >= shown_)
        return;  // shown with the next flush
    const QModelIndex i = createIndex(static_cast<int>(index), 0);
    emit dataChanged(i, i);
}

DirectoryModel::DirectoryModel(core::DirectoryPane& pane, QObject* parent)
    : QAbstractListModel(parent), pane_(pane), open_(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon)),
      closed_(QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon))
{
}

int DirectoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant DirectoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& e = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // Indented by depth, as a tree of the path reads.
        return QString(e.depth * 2, QChar(u' ')) + showBytes(e.name);
    // The accessible text leaves out the indent, so a screen reader does not read the spaces.
    case Qt::AccessibleTextRole:
        return showBytes(e.name);
    case Qt::DecorationRole:
        // A subdirectory entry gets the closed folder icon; every other kind gets the open one.
        return e.kind == core::DirectoryPane::Kind::Subdirectory ? closed_ : open_;
    default:
        return {};
    }
}

void DirectoryModel::rebuilt()
{
    beginResetModel();
    // The copy changes only between the begin and end of the reset, so the view never reads
    // entries it was not told of.
    entries_ = pane_.entries();
    endResetModel();
}

FileModel::FileModel(core::FilePane& pane, QObject* parent) : QAbstractListModel(parent), pane_(pane) {}

int FileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant FileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    return showBytes(names_[static_cast<std::size_t>(index.row())]);
}

void FileModel::reread()
{
    beginResetModel();
    names_ = pane_.entries();
    endResetModel();
}

}  // namespace ondrilo::ui
