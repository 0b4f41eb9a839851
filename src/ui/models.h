#pragma once
// Thin Qt views of the core models: they decode bytes for display only.

#include "core/directory_pane.h"
#include "core/file_pane.h"
#include "core/line_list.h"

#include <QAbstractListModel>
#include <QIcon>

namespace ondrilo::ui {

// A row of the page as shown: decoded, line breaks made visible, and cut
// short so a line of a megabyte cannot freeze the list. The page keeps it whole.
QString shownLine(const std::string& line);

class LineListModel final : public QAbstractListModel, private core::LineListObserver {
public:
    explicit LineListModel(core::LineList& lines, QObject* parent = nullptr);
    ~LineListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The view asks for every row's index when it lays out its rows; this
    // one answers without the base class's three virtual calls per row.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // True while the list is changing under the view (not the user's doing).
    bool changing() const { return changing_; }
    // While batching, lines appended at the end reach the view only at the
    // next flush, as one batch of rows: a view that relaid its rows for every
    // line of a long sweep would cost more than the sweep. Any other change
    // flushes first, so the view always shows a prefix of the page in order.
    void setBatching(bool batching);
    void flush();

private:
    void linesAboutToInsert(std::size_t first, std::size_t count) override;
    void linesInserted() override;
    void linesAboutToRemove(std::size_t first, std::size_t count) override;
    void linesRemoved() override;
    void lineChanged(std::size_t index) override;

    core::LineList& lines_;
    std::size_t shown_ = 0;   // rows the view has been told of
    std::size_t changeCount_ = 0;
    bool announced_ = false;  // the current change was announced to the view
    bool batching_ = false;
    bool changing_ = false;
};

// The directory and file views show a copy of their pane taken at the last
// rebuild, so the window may let a fast sweep run ahead of what it paints
// and the view still always agrees with what it was told.
class DirectoryModel final : public QAbstractListModel {
public:
    explicit DirectoryModel(core::DirectoryPane& pane, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void rebuilt();

private:
    core::DirectoryPane& pane_;
    std::vector<core::DirectoryPane::Entry> entries_;
    QIcon open_;
    QIcon closed_;
};

class FileModel final : public QAbstractListModel {
public:
    explicit FileModel(core::FilePane& pane, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void reread();

private:
    core::FilePane& pane_;
    std::vector<std::string> names_;
};

}  // namespace ondrilo::ui
