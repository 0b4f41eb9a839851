#include "ui/window_layout.h"

#include "ui/browsing_views.h"
#include "ui/page_view.h"
#include "ui/panel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

namespace ondrilo::ui {
namespace {

void buildPanes(QMainWindow& window, Controls& c)
{
    c.mainPanel = new Panel(&window, QFrame::Sunken);
    window.setCentralWidget(c.mainPanel);
    c.leftColumn = new Panel(c.mainPanel);
    Panel::place(c.leftColumn, Align::Left, pxRect(1, 1, 185, 398));
    c.driveBoxPanel = new Panel(c.leftColumn);
    Panel::place(c.driveBoxPanel, Align::Top, pxRect(1, 1, 183, 24));
    c.driveBox = new QComboBox(c.driveBoxPanel);
    c.driveBox->setGeometry(pxRect(0, 0, 185, 22));
    c.directoryPanel = new Panel(c.leftColumn);
    Panel::place(c.directoryPanel, Align::Client, pxRect(1, 25, 183, 372));
    c.directoryView = new DirectoryView(c.directoryPanel);
    Panel::place(c.directoryView, Align::Client, pxRect(1, 1, 181, 370));

    c.rightArea = new Panel(c.mainPanel);
    Panel::place(c.rightArea, Align::Client, pxRect(186, 1, 418, 398));
    c.addLinksButton = new QPushButton(QStringLiteral("Dodaj povezave"), c.rightArea);
    c.addLinksButton->setGeometry(pxRect(232, 16, 169, 25));
    c.finishAndSaveButton = new QPushButton(QStringLiteral("Shrani"), c.rightArea);
    c.finishAndSaveButton->setGeometry(pxRect(232, 40, 169, 25));
    c.clearButton = new QPushButton(QString::fromUtf8("Očisti seznam"), c.rightArea);
    c.clearButton->setGeometry(pxRect(232, 64, 169, 25));
    c.fullPathBox = new QCheckBox(QStringLiteral("Polna pot"), c.rightArea);
    c.fullPathBox->setGeometry(pxRect(232, 96, 153, 17));
    c.subdirectoriesBox = new QCheckBox(QString::fromUtf8("Vključi podimenike"), c.rightArea);
    c.subdirectoriesBox->setGeometry(pxRect(232, 112, 153, 17));
    c.ignoreTitlesBox = new QCheckBox(QStringLiteral("Prezri naslov, uporabi ime"), c.rightArea);
    c.ignoreTitlesBox->setGeometry(pxRect(232, 128, 185, 17));
    c.backgroundBox = new QCheckBox(QStringLiteral("Slika za ozadje:"), c.rightArea);
    c.backgroundBox->setGeometry(pxRect(232, 152, 153, 17));
    c.backgroundEdit = new QLineEdit(c.rightArea);
    c.backgroundEdit->setGeometry(pxRect(232, 168, 169, 24));
    c.headingLabel = new QLabel(QStringLiteral("Naslov:"), c.rightArea);
    c.headingLabel->setGeometry(pxRect(232, 200, 46, 16));
    c.headingEdit = new QLineEdit(c.rightArea);
    c.headingEdit->setGeometry(pxRect(232, 216, 169, 24));
    c.headingLabel->setBuddy(c.headingEdit);

    c.pageView = new PageView(c.rightArea);
    Panel::place(c.pageView, Align::Bottom, pxRect(1, 250, 416, 147));
    c.fileColumn = new Panel(c.rightArea);
    Panel::place(c.fileColumn, Align::Left, pxRect(1, 1, 208, 249));
    c.filterPanel = new Panel(c.fileColumn);
    Panel::place(c.filterPanel, Align::Top, pxRect(1, 1, 206, 24));
    c.filterBox = new QComboBox(c.filterPanel);
    c.filterBox->setGeometry(pxRect(0, 0, 209, 24));
    c.filePanel = new Panel(c.fileColumn);
    Panel::place(c.filePanel, Align::Client, pxRect(1, 25, 206, 223));
    c.fileView = new QListView(c.filePanel);
    Panel::place(c.fileView, Align::Client, pxRect(1, 1, 204, 221));

    for (QListView* list :
         {static_cast<QListView*>(c.directoryView), c.fileView, static_cast<QListView*>(c.pageView)}) {
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    c.pageView->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    c.pageView->setTextElideMode(Qt::ElideNone);
    for (Panel* p : {c.mainPanel, c.leftColumn, c.driveBoxPanel, c.directoryPanel, c.rightArea, c.fileColumn,
                     c.filterPanel, c.filePanel})
        p->setFocusPolicy(Qt::NoFocus);
}

void buildStatusBar(QMainWindow& window, Controls& c)
{
    // The status bar keeps the system's own font, as status bars do.
    QStatusBar* bar = window.statusBar();
    bar->setFont(QApplication::font(bar));
    for (QLabel** panel : {&c.creditPanel, &c.contactPanel, &c.statusPanel, &c.progressPanel}) {
        *panel = new QLabel(bar);
        (*panel)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        (*panel)->setFont(bar->font());
    }
    c.creditPanel->setText(QStringLiteral("Velkaro"));
    c.contactPanel->setText(QStringLiteral("ondrilo@velkaro.example"));
    for (const auto& [panel, layoutWidth] : {std::pair{c.creditPanel, 190}, std::pair{c.contactPanel, 150}})
        panel->setFixedWidth(std::max(px(layoutWidth), panel->sizeHint().width()));
    c.statusPanel->setMinimumWidth(px(50));
    bar->addWidget(c.creditPanel);
    bar->addWidget(c.contactPanel);
    bar->addWidget(c.statusPanel, 1);
    // Wide enough for a big tree's figures, so the bar does not shift as they grow.
    c.progressPanel->setMinimumWidth(c.progressPanel->fontMetrics().horizontalAdvance(
        QStringLiteral("99999 of 99999 directories, 9999999 files, 999 s")));
    bar->addPermanentWidget(c.progressPanel);
    c.progressPanel->hide();
    bar->setSizeGripEnabled(true);
}

void buildMenus(QMainWindow& window, Controls& c)
{
    c.fileMenuAction = window.menuBar()->addAction(QStringLiteral("File"));
    c.aboutAction = window.menuBar()->addAction(QStringLiteral("About"));

    c.popupMenu = new QMenu(&window);
    c.updateAction = c.popupMenu->addAction(QStringLiteral("Check the internet for program update"));
    c.updateAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    c.popupMenu->addSeparator();
    QMenu* languages = c.popupMenu->addMenu(QStringLiteral("&Language"));
    c.languageMenuAction = languages->menuAction();
    c.slovenianAction = languages->addAction(QStringLiteral("&Slovenian"));
    c.englishAction = languages->addAction(QStringLiteral("&English"));
    auto* group = new QActionGroup(&window);
    for (QAction* a : {c.slovenianAction, c.englishAction}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    c.slovenianAction->setChecked(true);
    c.helpAction = c.popupMenu->addAction(QStringLiteral("&Help"));
    c.popupMenu->addSeparator();
    c.refreshAction = c.popupMenu->addAction(QStringLiteral("Refresh"));
    c.popupMenu->addSeparator();
    c.wholeTreeAction = c.popupMenu->addAction(QStringLiteral("Sweep &every subdirectory, with no limit"));
    c.wholeTreeAction->setCheckable(true);
    c.stopAction = c.popupMenu->addAction(QStringLiteral("&Stop the sweep"));
    c.stopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    c.stopAction->setEnabled(false);
    c.popupMenu->addSeparator();
    c.exitAction = c.popupMenu->addAction(QStringLiteral("E&xit"));
    c.exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));

    // The menu's shortcuts work from every control of the window.
    window.addAction(c.updateAction);
    window.addAction(c.exitAction);
    window.addAction(c.stopAction);
    // Shift+F10 opens the popup menu from the keyboard, as the Menu key does.
    c.keyboardMenuAction = new QAction(&window);
    c.keyboardMenuAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    window.addAction(c.keyboardMenuAction);
}

}  // namespace

Controls buildControls(QMainWindow& window)
{
    Controls c{};
    buildPanes(window, c);
    buildStatusBar(window, c);
    buildMenus(window, c);
    fitCaptions(c);

    // The order the Tab key walks; "Ignore title" comes last.
    const QList<QWidget*> tabOrder = {c.driveBox,       c.directoryView,  c.addLinksButton,    c.finishAndSaveButton,
                                      c.clearButton,    c.fullPathBox,    c.subdirectoriesBox, c.backgroundBox,
                                      c.backgroundEdit, c.headingEdit,    c.pageView,          c.filterBox,
                                      c.fileView,       c.ignoreTitlesBox};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);
    QWidget::setTabOrder(c.ignoreTitlesBox, c.driveBox);
    return c;
}

void fitCaptions(const Controls& c)
{
    const std::pair<QWidget*, int> widths[] = {
        {c.addLinksButton, 169}, {c.finishAndSaveButton, 169}, {c.clearButton, 169},     {c.fullPathBox, 153},
        {c.backgroundBox, 153},  {c.subdirectoriesBox, 153},   {c.ignoreTitlesBox, 185}, {c.headingLabel, 46}};
    for (const auto& [control, layoutWidth] : widths)
        control->resize(std::max(px(layoutWidth), control->sizeHint().width()), control->height());
}

}  // namespace ondrilo::ui
