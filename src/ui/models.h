#pragma once
// Thin Qt views of the core models: they decode bytes for display only.

#include "core/browsing.h"
#include "core/line_list.h"

#include <QAbstractListModel>

namespace ondrilo::ui {

// A row of the page as shown: decoded, line breaks made visible, and cut
// short so a line of a megabyte cannot freeze the list. The page keeps it whole.
QString shownLine(const std::string& line);

class LineListModel final : public QAbstractListModel, private core::LineListObserver {
public:
    explicit LineListModel(core::LineList& lines, QObject* parent = nullptr);
    ~LineListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // True while the list is changing under the view (not the user's doing).
    bool changing() const { return changing_; }

private:
    void linesAboutToInsert(std::size_t first, std::size_t count) override;
    void linesInserted() override;
    void linesAboutToRemove(std::size_t first, std::size_t count) override;
    void linesRemoved() override;
    void lineChanged(std::size_t index) override;

    core::LineList& lines_;
    bool changing_ = false;
};

class DirectoryModel final : public QAbstractListModel {
public:
    explicit DirectoryModel(core::DirectoryPane& pane, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void rebuilt();

private:
    core::DirectoryPane& pane_;
};

class FileModel final : public QAbstractListModel {
public:
    explicit FileModel(core::FilePane& pane, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void reread();

private:
    core::FilePane& pane_;
};

}  // namespace ondrilo::ui
