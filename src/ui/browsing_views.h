#pragma once
// The browsing controls over the core panes: drive box, directory view,
// filter box and file view. The views show a copy of what their pane held
// when they last caught up, so while a sweep runs ahead of the paint they
// never disagree with what they were told, and a row the user acts on is
// resolved through that copy: it means the entry the user saw.

#include "core/browsing/directory_pane.h"
#include "core/browsing/drive_box.h"
#include "core/browsing/file_pane.h"
#include "core/browsing/filter_box.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QListView>

#include <functional>
#include <memory>

class QComboBox;

namespace ondrilo::ui {

class SweepPacing;

class DirectoryModel final : public QAbstractListModel {
public:
    explicit DirectoryModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void show(const core::DirectoryEntries& entries);
    const core::DirectoryEntries& shown() const { return shown_; }

private:
    core::DirectoryEntries shown_;
    QIcon open_;
    QIcon closed_;
};

class FileModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void show(const std::vector<std::string>& names);

private:
    std::vector<std::string> names_;
};

// The directory view: Enter or a double click enters the row's directory; a
// single click only selects.
class DirectoryView final : public QListView {
    Q_OBJECT
public:
    explicit DirectoryView(QWidget* parent = nullptr);

signals:
    void entered(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class BrowsingViews {
public:
    struct Controls {
        QComboBox* driveBox;
        DirectoryView* directoryView;
        QComboBox* filterBox;
        QListView* fileView;
    };
    struct Panes {
        core::DriveBox& drives;
        core::DirectoryPane& directories;
        core::FilterBox& filter;
        core::FilePane& files;
    };
    // `guarded` runs the user's commands through the error report.
    BrowsingViews(const Controls& controls, const Panes& panes, SweepPacing& pacing,
                  std::function<void(const std::function<void()>&)> guarded);
    ~BrowsingViews();

    // The views show their panes as they are now.
    void catchUp();

private:
    void bindPanes();
    void bindInput();
    void syncDirectorySelection();
    void enter(int row);

    Controls controls_;
    Panes panes_;
    SweepPacing& pacing_;
    std::function<void(const std::function<void()>&)> guarded_;
    std::unique_ptr<DirectoryModel> directoryModel_;
    std::unique_ptr<FileModel> fileModel_;
    bool directoriesStale_ = false;
    bool filesStale_ = false;
    bool syncingSelection_ = false;
};

}  // namespace ondrilo::ui
