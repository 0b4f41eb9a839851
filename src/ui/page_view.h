#pragma once
// The page list: one row per page line, single selection. It reports the
// release of a key (not the releases a held key repeats) and shows the line
// the user last selected as its tooltip.

#include <QListView>

#include <optional>
#include <string>

namespace ondrilo::ui {

class PageView final : public QListView {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);

    // The view's hint: the text of the line the user last selected.
    void setHint(std::string line) { hint_ = std::move(line); }
    const std::optional<std::string>& hint() const { return hint_; }

    // The selected row, or -1.
    int selectedRow() const;

signals:
    void keyReleased(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    std::optional<std::string> hint_;
};

// The hint as the tooltip shows it: up to its first "|", a few thousand
// characters at most, as plain text in lines that fit `width` pixels of
// `font`, broken at blanks where it can and anywhere in a word where it must.
QString tooltipText(const std::string& hint, const QFont& font, int width);

}  // namespace ondrilo::ui
