#include "ui/panel.h"

#include <QResizeEvent>
#include <QVariant>

#include <cmath>

namespace ondrilo::ui {
namespace {

const char* const kAlignProperty = "ondriloAlign";

Align alignOf(const QWidget* w)
{
    return static_cast<Align>(w->property(kAlignProperty).toInt());
}

}  // namespace

int px(int layoutPixels)
{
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

}  // namespace ondrilo::ui
