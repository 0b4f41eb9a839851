/*
 * Places widgets by fixed rectangles scaled through px, and docks a Panel's direct children by an
 * Align value stored as a widget property. Panel docks its children again on every resize and on
 * each place; StatusBarPanel is a sunken label that asks for at least its wanted width and elides
 * text that does not fit.
 */
#include "ui/panel.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QVariant>

#include <cmath>

namespace ondrilo::ui {
namespace {

const char* const kAlignProperty = "ondriloAlign";

Align alignOf(const QWidget* w)
{
    // A child never placed has no property, so toInt gives 0 and it reads as the Align of value 0.
    return static_cast<Align>(w->property(kAlignProperty).toInt());
}

}  // namespace

int px(int layoutPixels)
{
    // Scales by 0.8, rounded to the nearest: px(25) is 20 and px(13) is 10.
    return static_cast<int>(std::lround(layoutPixels * 0.8));
}

QRect pxRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

Panel::Panel(QWidget* parent, Shadow bevel) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | bevel);
    setLineWidth(1);
}

void Panel::place(QWidget* child, Align align, const QRect& rect)
{
    child->setProperty(kAlignProperty, static_cast<int>(align));
    child->setGeometry(rect);
    // Docks at once: for a docked child the rect keeps only its height or width, and where it
    // lands comes from the parent's free area.
    if (auto* panel = dynamic_cast<Panel*>(child->parentWidget()))
        panel->alignChildren();
}

void Panel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    alignChildren();
}

void Panel::alignChildren()
{
    QRect free = contentsRect();
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The pass order makes top and bottom children span the full width, left and right ones only
    // the band between them, and Client children take what is left.
    for (const Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
        for (QWidget* w : children) {
            if (alignOf(w) != pass)
                continue;
            QRect r = free;
            switch (pass) {
            case Align::Top:
                r.setHeight(w->height());
                free.setTop(r.bottom() + 1);
                break;
            case Align::Bottom:
                // QRect's bottom is top plus height minus 1, hence the plus one: with free rows 20
                // to 99 and a child 10 high, the child gets rows 90 to 99 and free ends at 89.
                r.setTop(free.bottom() + 1 - w->height());
                free.setBottom(r.top() - 1);
                break;
            case Align::Left:
                r.setWidth(w->width());
                free.setLeft(r.right() + 1);
                break;
            case Align::Right:
                r.setLeft(free.right() + 1 - w->width());
                free.setRight(r.left() - 1);
                break;
            default:
                break;
            }
            w->setGeometry(r);
        }
    }
}

StatusBarPanel::StatusBarPanel(QWidget* parent, int least, int wanted) : QLabel(parent), least_(least), wanted_(wanted)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

QSize StatusBarPanel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    return {std::max(hint.width(), wanted_), hint.height()};
}

QSize StatusBarPanel::minimumSizeHint() const
{
    // The minimum width is least, or the hint's width when that is smaller.
    return {std::min(least_, sizeHint().width()), QLabel::minimumSizeHint().height()};
}

void StatusBarPanel::paintEvent(QPaintEvent* event)
{
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Text that fits is painted by QLabel as usual; otherwise the frame is drawn here and the text
    // is cut at its right end with an ellipsis, within the margins.
    if (fontMetrics().horizontalAdvance(text()) <= room.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    // The visual alignment swaps left and right in a right-to-left layout.
    style()->drawItemText(&painter, room, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shown, foregroundRole());
}

}  // namespace ondrilo::ui
