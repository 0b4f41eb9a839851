// The window as a user sees it at whatever scale factor this process runs
// under (ctest runs this file again at 1.5 and 2): no control stands on
// another or cuts its caption, in either language, and the smallest window
// still shows every control.

#include "ui/panel.h"
#include "ui/window_layout.h"
#include "ui_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

namespace ondrilo::test {
namespace {

QString describe(const QWidget* w)
{
    QString name = w->accessibleName();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        name = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(w))
        name = label->text();
    const QRect g = w->geometry();
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(QString::fromUtf8(w->metaObject()->className()), name)
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

// Every control that shows something, with what it needs to show it whole.
void expectEveryControlWhole(const ui::MainWindow& w, const std::string& when)
{
    const ui::Controls& c = w.controls();
    const std::vector<QWidget*> captioned = {
        c.addLinksButton,  c.finishAndSaveButton, c.clearButton,  c.fullPathBox, c.subdirectoriesBox,
        c.ignoreTitlesBox, c.backgroundBox,       c.headingLabel, c.creditPanel, c.contactPanel};
    for (QWidget* control : captioned) {
        const QSize hint = control->sizeHint();
        EXPECT_GE(control->width(), hint.width()) << when << ": " << describe(control).toStdString();
        EXPECT_GE(control->height(), hint.height()) << when << ": " << describe(control).toStdString();
    }
    for (QWidget* field : std::initializer_list<QWidget*>{c.driveBox, c.filterBox, c.backgroundEdit, c.headingEdit})
        EXPECT_GE(field->height(), field->sizeHint().height()) << when << ": " << describe(field).toStdString();
    for (QWidget* pane : std::initializer_list<QWidget*>{c.directoryView, c.fileView, c.pageView})
        EXPECT_GE(pane->height(), pane->minimumSizeHint().height()) << when << ": " << describe(pane).toStdString();

    // Inside its parent, so nothing is clipped away, and clear of its
    // siblings. The status bar is Qt's own layout and is not looked into.
    const auto visibleChildren = [](const QWidget* parent) {
        std::vector<QWidget*> children;
        for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isHidden() && !child->isWindow())
                children.push_back(child);
        return children;
    };
    std::vector<const QWidget*> parents = {static_cast<const QWidget*>(c.mainPanel)};
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const QWidget* parent = parents[i];
        if (qobject_cast<const QAbstractScrollArea*>(parent) || qobject_cast<const QComboBox*>(parent))
            continue;  // a control's own insides
        const std::vector<QWidget*> children = visibleChildren(parent);
        for (std::size_t a = 0; a < children.size(); ++a) {
            EXPECT_TRUE(parent->rect().contains(children[a]->geometry()))
                << when << ": " << describe(children[a]).toStdString() << " cut by " << describe(parent).toStdString();
            for (std::size_t b = a + 1; b < children.size(); ++b)
                EXPECT_FALSE(children[a]->geometry().intersects(children[b]->geometry()))
                    << when << ": " << describe(children[a]).toStdString() << " on "
                    << describe(children[b]).toStdString();
            parents.push_back(children[a]);
        }
    }
    const QRect bar = w.statusBar()->geometry();
    EXPECT_TRUE(w.rect().contains(bar)) << when;
    EXPECT_TRUE(w.rect().contains(w.centralWidget()->geometry())) << when;
    EXPECT_LE(w.centralWidget()->geometry().bottom(), bar.top()) << when;
}

}  // namespace

TEST(Layout, NoControlStandsOnAnotherOrCutsItsCaptionInEitherLanguageOrAtTheSmallestSize)
{
    Started s;
    ui::MainWindow& w = *s.form;
    const ui::Controls& c = w.controls();
    const std::string scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toStdString();
    for (QAction* language : {c.englishAction, c.slovenianAction}) {
        language->trigger();
        w.resize(w.size());
        QApplication::processEvents();
        const std::string when = "scale " + scale + ", " + language->text().toStdString();
        expectEveryControlWhole(w, when + ", as opened");

        // Shrunk as far as a user can drag it: the window stops at a size
        // that still shows everything, and that is the size it reports (and
        // so the size stored for the next run).
        const QSize opened = w.size();
        w.resize(1, 1);
        QApplication::processEvents();
        EXPECT_EQ(w.size(), w.minimumSize()) << when;
        expectEveryControlWhole(w, when + ", at the smallest size");
        w.resize(opened);
        QApplication::processEvents();
    }
}

TEST(Layout, ALongStatusTextOrTheProgressNeverWidensTheWindowOrIsCutOff)
{
    Started s;
    ui::MainWindow& w = *s.form;
    w.resize(1, 1);
    QApplication::processEvents();
    const QSize smallest = w.size();
    w.controls().statusPanel->setText(QString(400, QLatin1Char('x')));
    w.controls().progressPanel->setText(QStringLiteral("12345 of 99999 directories, 1234567 files, 12 s"));
    w.controls().progressPanel->show();
    QApplication::processEvents();
    QApplication::processEvents();
    w.resize(1, 1);
    QApplication::processEvents();
    EXPECT_EQ(w.size(), smallest);
    // Every panel of the bar is still inside it: the long texts are cut
    // short with "…", the panels are not cut off.
    const ui::Controls& c = w.controls();
    for (const QLabel* panel : {c.creditPanel, c.contactPanel, c.statusPanel, c.progressPanel}) {
        EXPECT_TRUE(w.statusBar()->rect().contains(panel->geometry())) << describe(panel).toStdString();
        EXPECT_GE(panel->width(), panel->minimumSizeHint().width()) << describe(panel).toStdString();
    }
}

}  // namespace ondrilo::test
