#pragma once
// The window-wide keys, in one application event filter installed once:
// Ctrl+X (Exit) and Ctrl+I (the update page) win over a line edit's own
// use of them, and the popup menu opens from every control of the window,
// by the right mouse button or the keyboard's menu key.

#include <QObject>
#include <QPoint>

#include <functional>

class QWidget;

namespace ondrilo::ui {

class ShortcutFilter final : public QObject {
public:
    ShortcutFilter(QWidget& window, std::function<void(const QPoint&)> popupAt);
    ~ShortcutFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<void(const QPoint&)> popupAt_;
};

}  // namespace ondrilo::ui
