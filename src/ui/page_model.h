#pragma once
// The page as the page view shows it: one row per line, decoded for display
// only. The page itself keeps every byte.

#include "core/page/line_list.h"

#include <QAbstractListModel>

namespace ondrilo::ui {

class PageModel final : public QAbstractListModel, private core::LineListObserver {
public:
    explicit PageModel(core::LineList& lines, QObject* parent = nullptr);
    ~PageModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The view asks for every row's index when it lays out its rows; this
    // one answers without the base class's three virtual calls per row.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // True while the page is changing under the view (not the user's doing).
    bool changing() const { return changing_; }
    // While batching, lines appended at the end reach the view only at the
    // next flush, as one batch of rows: a view that relaid its rows for every
    // line of a long sweep would cost more than the sweep. Any other change
    // flushes first, so the view always shows a prefix of the page in order.
    void setBatching(bool batching);
    void flush();

private:
    void linesAboutToInsert(core::Position first, core::Position count) override;
    void linesInserted() override;
    void linesAboutToRemove(core::Position first, core::Position count) override;
    void linesRemoved() override;
    void lineChanged(core::Position index) override;

    core::LineList& lines_;
    core::Position shown_ = 0;  // rows the view has been told of
    core::Position changeCount_ = 0;
    bool announced_ = false;  // the current change was announced to the view
    bool batching_ = false;
    bool changing_ = false;
};

}  // namespace ondrilo::ui
