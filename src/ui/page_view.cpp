#include "ui/page_view.h"

#include "text/text_codec.h"

#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>

namespace ondrilo::ui {

using text::showBytes;

PageView::PageView(QWidget* parent) : QListView(parent) {}

int PageView::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void PageView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats its release: holding Delete removes one line.
    if (!event->isAutoRepeat())
        emit keyReleased(event->key(), event->modifiers());
    QListView::keyReleaseEvent(event);
}

bool PageView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
    if (!hint_) {
        QToolTip::hideText();
        return true;
    }
    const QScreen* shown = screen();
    // The tooltip's own frame and margins take a little of the screen.
    const int width = (shown ? shown->availableGeometry().width() : 800) - 40;
    QToolTip::showText(at, tooltipText(*hint_, QToolTip::font(), width), this);
    return true;
}

QString tooltipText(const std::string& hint, const QFont& font, int width)
{
    constexpr std::size_t kShown = 4000;
    std::string_view part(hint);
    part = part.substr(0, part.find('|'));
    QString text = showBytes(text::cutAtCharacter(part, kShown));
    if (part.size() > kShown)
        text += QChar(0x2026);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));

    QStringList lines;
    for (const QString& paragraph : text.split(QChar(u'\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // A blank the line was broken at stays at its end, unseen.
            lines << paragraph.mid(line.textStart(), line.textLength()).toHtmlEscaped();
            any = true;
        }
        layout.endLayout();
        if (!any)
            lines << QString();
    }
    // Rich text only to hold the lines as they are: escaped, so no markup
    // in a page line is ever read.
    return QStringLiteral("<p style='white-space:pre'>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

}  // namespace ondrilo::ui
