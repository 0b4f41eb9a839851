/*
 * Shows the core browsing panes in Qt views and carries the user's input back to them. Each pane
 * change marks its view stale; outside a sweep the view catches up at once, during one the pacing
 * calls catchUp, and the models then copy the pane's listing whole. The pane's selection is pushed
 * into the view under syncingSelection_, so the view's handler does not echo it back, and the
 * destructor clears the pane callbacks that capture this.
 */
#include "ui/browsing_views.h"

#include "text/text_codec.h"
#include "ui/sweep_pacing.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>

namespace ondrilo::ui {

using text::showBytes;
using text::showOnOneRow;

// ---- models

DirectoryModel::DirectoryModel(QObject* parent)
    : QAbstractListModel(parent), open_(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon)),
      closed_(QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon))
{
}

// A flat list: only the invisible root has rows, one per shown entry.
int DirectoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_.entries.size());
}

QVariant DirectoryModel::data(const QModelIndex& index, int role) const
{
    // An invalid index asks for row -1; where no entry is found the result is an empty variant.
    const core::DirectoryEntries::Entry* e = shown_.at(index.isValid() ? index.row() : -1);
    if (!e)
        return {};
    switch (role) {
    // Two spaces per level of depth: depth 3 puts six spaces before the name.
    case Qt::DisplayRole:
        // Indented by depth, as a tree of the path reads.
        return QString(qsizetype{e->depth} * 2, QChar(u' ')) + showOnOneRow(e->name);
    // Screen readers get the name without the indentation.
    case Qt::AccessibleTextRole:
        return showOnOneRow(e->name);
    case Qt::DecorationRole:
        // Subdirectory rows get the closed-folder icon, every other kind the open one.
        return e->kind == core::DirectoryEntries::Kind::Subdirectory ? closed_ : open_;
    default:
        return {};
    }
}

void DirectoryModel::show(const core::DirectoryEntries& entries)
{
    // A reset rather than row inserts: the new listing replaces the copy whole, so the view drops
    // every index into the old one.
    beginResetModel();
    shown_ = entries;
    endResetModel();
}

int FileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant FileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    return showOnOneRow(names_[static_cast<std::size_t>(index.row())]);
}

void FileModel::show(const std::vector<std::string>& names)
{
    beginResetModel();
    names_ = names;
    endResetModel();
}

// ---- the directory view

DirectoryView::DirectoryView(QWidget* parent) : QListView(parent)
{
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) { emit entered(index.row()); });
}

void DirectoryView::keyPressEvent(QKeyEvent* event)
{
    // Return and keypad Enter both enter the current row, -1 when there is none; the event is
    // accepted so the list view does not act on the key as well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit entered(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// ---- the glue

BrowsingViews::BrowsingViews(const Controls& controls, const Panes& panes, SweepPacing& pacing,
                             std::function<void(const std::function<void()>&)> guarded)
    : controls_(controls), panes_(panes), pacing_(pacing), guarded_(std::move(guarded)),
      directoryModel_(std::make_unique<DirectoryModel>()), fileModel_(std::make_unique<FileModel>())
{
    controls_.directoryView->setModel(directoryModel_.get());
    controls_.fileView->setModel(fileModel_.get());
    // The drive box is filled once here; a later drives change only moves its current item.
    for (const auto& volume : panes_.drives.volumes())
        controls_.driveBox->addItem(showOnOneRow(volume));
    bindPanes();
    bindInput();
    pacing_.follow([this] { catchUp(); });
}

BrowsingViews::~BrowsingViews()
{
    // The pane callbacks capture this; they are cleared so a pane that outlives these views never
    // calls into them.
    panes_.directories.changed = nullptr;
    panes_.directories.selectionChanged = nullptr;
    panes_.files.changed = nullptr;
    panes_.drives.changed = nullptr;
    panes_.filter.changed = nullptr;
}

void BrowsingViews::bindPanes()
{
    // While a sweep runs, the views catch up at the pace the window paints.
    panes_.directories.changed = [this] {
        directoriesStale_ = true;
        if (!pacing_.sweeping())
            catchUp();
    };
    panes_.directories.selectionChanged = [this] {
        // During a sweep the selection is only marked stale with the directories, and catchUp
        // syncs it with the next listing.
        if (pacing_.sweeping())
            directoriesStale_ = true;
        else
            syncDirectorySelection();
    };
    panes_.files.changed = [this] {
        filesStale_ = true;
        if (!pacing_.sweeping())
            catchUp();
    };
    panes_.drives.changed = [this] {
        // Signals blocked so moving the box to the pane's choice is not reported back as a change.
        const QSignalBlocker block(controls_.driveBox);
        controls_.driveBox->setCurrentIndex(panes_.drives.selected());
    };
    panes_.filter.changed = [this] {
        const QSignalBlocker block(controls_.filterBox);
        controls_.filterBox->clear();
        for (const auto& e : panes_.filter.entries())
            controls_.filterBox->addItem(showBytes(e.description));
        controls_.filterBox->setCurrentIndex(panes_.filter.selected());
    };
}

void BrowsingViews::bindInput()
{
    // The connections use the directory view as context, so Qt drops them when that view is
    // destroyed.
    QObject* context = controls_.directoryView;
    QObject::connect(controls_.directoryView->selectionModel(), &QItemSelectionModel::currentChanged, context,
                     [this](const QModelIndex& index) {
                         // A row of a view that the pane has moved past names nothing there.
                         if (!syncingSelection_ && !directoriesStale_)
                             panes_.directories.select(index.isValid() ? index.row() : core::kNoPosition);
                     });
    QObject::connect(controls_.directoryView, &DirectoryView::entered, context, [this](int row) { enter(row); });
    QObject::connect(controls_.filterBox, &QComboBox::activated, context,
                     [this](int index) { guarded_([this, index] { panes_.filter.choose(index); }); });
    QObject::connect(controls_.driveBox, &QComboBox::activated, context, [this](int index) {
        guarded_([this, index] {
            // The box shows the volume the pane ends up on, also after a failure.
            struct Reselect {
                BrowsingViews& v;
                // Runs as the lambda leaves, normally or by an exception out of setDirectory, so
                // the box is reset either way.
                ~Reselect()
                {
                    const QSignalBlocker block(v.controls_.driveBox);
                    v.controls_.driveBox->setCurrentIndex(v.panes_.drives.selected());
                }
            } reselect{*this};
            panes_.directories.setDirectory(panes_.drives.destination(index));
        });
    });
}

void BrowsingViews::enter(int row)
{
    // The path of the row as the view showed it, which may be a listing or
    // two behind the pane while a sweep runs.
    const std::string path = directoryModel_->shown().itemPath(row);
    // The path is captured by value, so the command acts on it even if the model changes before it
    // runs.
    guarded_([this, path] { panes_.directories.setDirectory(path); });
}

void BrowsingViews::catchUp()
{
    if (directoriesStale_) {
        // The model takes a fresh copy and the selection follows it, since the old row numbers may
        // no longer fit.
        directoriesStale_ = false;
        directoryModel_->show(panes_.directories.shown());
        syncDirectorySelection();
    }
    if (filesStale_) {
        filesStale_ = false;
        fileModel_->show(panes_.files.entries());
    }
}

void BrowsingViews::syncDirectorySelection()
{
    syncingSelection_ = true;
    QListView* view = controls_.directoryView;
    const core::Position row = panes_.directories.selected();
    // A negative position clears the view's selection.
    if (row < 0) {
        view->selectionModel()->clear();
    } else {
        const QModelIndex index = view->model()->index(static_cast<int>(row), 0);
        // Makes the row current and the only one selected, then scrolls it into view.
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        view->scrollTo(index);
    }
    // Cleared only after all the selection-model calls, so each currentChanged they raise is
    // ignored.
    syncingSelection_ = false;
}

}  // namespace ondrilo::ui
