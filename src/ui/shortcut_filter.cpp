#include "ui/shortcut_filter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

namespace ondrilo::ui {

ShortcutFilter::ShortcutFilter(QWidget& window, std::function<void(const QPoint&)> popupAt)
    : window_(window), popupAt_(std::move(popupAt))
{
    qApp->installEventFilter(this);
}

ShortcutFilter::~ShortcutFilter()
{
    qApp->removeEventFilter(this);
}

bool ShortcutFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::ContextMenu && type != QEvent::ShortcutOverride) || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != &window_)
        return false;
    if (type == QEvent::ContextMenu) {
        // One popup menu serves the whole window, line edits included.
        auto* widget = static_cast<QWidget*>(watched);
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        popupAt_(menuEvent->reason() == QContextMenuEvent::Keyboard ? widget->mapToGlobal(widget->rect().center())
                                                                    : menuEvent->globalPos());
        return true;
    }
    // A line edit would take Ctrl+X as "cut": claiming the override for the
    // two keys lets the window's actions have them.
    const auto combo = static_cast<QKeyEvent*>(event)->keyCombination();
    return combo == QKeyCombination(Qt::ControlModifier, Qt::Key_X) ||
           combo == QKeyCombination(Qt::ControlModifier, Qt::Key_I);
}

}  // namespace ondrilo::ui
