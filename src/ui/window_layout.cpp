/*
 * Builds the main window's controls, the status bar, the menu bar and the popup menu, and keeps
 * their sizes in step with the font. buildControls creates everything in fixed layout-pixel
 * rectangles, then calls fitToFont and chains the Tab order. fitToFont widens or heightens any
 * control whose size hint needs more room, pushes the controls below it down by the same amount,
 * and sets the smallest size of the main panel. applyCaptions changes every caption for a language
 * and calls fitToFont again, because new captions change the size hints. Every widget pointer in
 * Controls is parented to the window, so Qt owns them.
 */
#include "ui/window_layout.h"

#include "core/browsing/filter_box.h"
#include "text/text_codec.h"
#include "ui/browsing_views.h"
#include "ui/named_combo_box.h"
#include "ui/page_view.h"
#include "ui/panel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

#include <tuple>

namespace ondrilo::ui {
namespace {

// Each panel is parented to the one that encloses it, and Panel::place gets an alignment and a
// rectangle in layout pixels through pxRect. The combo boxes and the right-area column get their
// layout geometry here, and fitToFont, which buildControls calls right after, replaces it.
void buildPanes(QMainWindow& window, Controls& c)
{
    c.mainPanel = new Panel(&window, QFrame::Sunken);
    window.setCentralWidget(c.mainPanel);
    c.leftColumn = new Panel(c.mainPanel);
    Panel::place(c.leftColumn, Align::Left, pxRect(1, 1, 185, 398));
    c.driveBoxPanel = new Panel(c.leftColumn);
    Panel::place(c.driveBoxPanel, Align::Top, pxRect(1, 1, 183, 24));
    c.driveBox = new NamedComboBox(c.driveBoxPanel);
    c.driveBox->setGeometry(pxRect(0, 0, 185, 22));
    c.directoryPanel = new Panel(c.leftColumn);
    Panel::place(c.directoryPanel, Align::Client, pxRect(1, 25, 183, 372));
    c.directoryView = new DirectoryView(c.directoryPanel);
    Panel::place(c.directoryView, Align::Client, pxRect(1, 1, 181, 370));

    // The left column is 185 wide at x 1, so the right area starts at x 186.
    c.rightArea = new Panel(c.mainPanel);
    Panel::place(c.rightArea, Align::Client, pxRect(186, 1, 418, 398));
    // The rectangles of this column are repeated in the Slot table of fitToFont, so a change here
    // must be made there too.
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
    // Linking the label to the edit lets a shortcut in the label's caption move focus to the edit.
    c.headingLabel->setBuddy(c.headingEdit);

    // The page list's height of 147 layout pixels is read back by fitToFont when it works out the
    // window's smallest height.
    c.pageView = new PageView(c.rightArea);
    Panel::place(c.pageView, Align::Bottom, pxRect(1, 250, 416, 147));
    c.fileColumn = new Panel(c.rightArea);
    Panel::place(c.fileColumn, Align::Left, pxRect(1, 1, 208, 249));
    c.filterPanel = new Panel(c.fileColumn);
    Panel::place(c.filterPanel, Align::Top, pxRect(1, 1, 206, 24));
    c.filterBox = new NamedComboBox(c.filterPanel);
    c.filterBox->setGeometry(pxRect(0, 0, 209, 24));
    c.filePanel = new Panel(c.fileColumn);
    Panel::place(c.filePanel, Align::Client, pxRect(1, 25, 206, 223));
    c.fileView = new QListView(c.filePanel);
    Panel::place(c.fileView, Align::Client, pxRect(1, 1, 204, 221));

    // The cast gives the initializer list one element type, which also requires DirectoryView and
    // PageView to derive from QListView.
    for (QListView* list :
         {static_cast<QListView*>(c.directoryView), c.fileView, static_cast<QListView*>(c.pageView)}) {
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    c.pageView->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // With no eliding, long page entries are shown whole and are not cut off with an ellipsis.
    c.pageView->setTextElideMode(Qt::ElideNone);
    // The container panels take no focus, so Tab stops only at the controls chained in
    // buildControls.
    for (Panel* p : {c.mainPanel, c.leftColumn, c.driveBoxPanel, c.directoryPanel, c.rightArea, c.fileColumn,
                     c.filterPanel, c.filePanel})
        p->setFocusPolicy(Qt::NoFocus);
}

void buildStatusBar(QMainWindow& window, Controls& c)
{
    // The status bar keeps the system's own font, as status bars do.
    QStatusBar* bar = window.statusBar();
    // Kept for applyCaptions, which gives the bar its accessible name.
    c.statusBar = bar;
    bar->setFont(QApplication::font(bar));
    // The status line and the progress shrink with the window, so a long
    // text never widens it; the progress asks for room for a big tree's
    // figures, so the bar does not shift as they grow.
    c.creditPanel = new QLabel(bar);
    c.contactPanel = new QLabel(bar);
    c.statusPanel = new StatusBarPanel(bar, px(50));
    // The text is measured after the bar's font has been set above, so the room matches the font
    // the panels really use.
    const int progressRoom =
        QFontMetrics(bar->font()).horizontalAdvance(QStringLiteral("99999 of 99999 directories, 9999999 files, 999 s"));
    c.progressPanel = new StatusBarPanel(bar, 0, progressRoom);
    for (QLabel* panel : {c.creditPanel, c.contactPanel, c.statusPanel, c.progressPanel}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setFont(bar->font());
    }
    c.creditPanel->setText(QStringLiteral("Velkaro"));
    c.contactPanel->setText(QStringLiteral("ondrilo@velkaro.example"));
    // Each fixed width is the larger of the layout width and the text's hint. For example, if
    // px(190) gave 190 and the credit text needed 210, the panel would be 210 wide.
    for (const auto& [panel, layoutWidth] : {std::pair{c.creditPanel, 190}, std::pair{c.contactPanel, 150}})
        panel->setFixedWidth(std::max(px(layoutWidth), panel->sizeHint().width()));
    bar->addWidget(c.creditPanel);
    bar->addWidget(c.contactPanel);
    // Stretch 1 gives the status panel all the width the fixed panels leave over.
    bar->addWidget(c.statusPanel, 1);
    bar->addPermanentWidget(c.progressPanel);
    // The permanent progress panel sits at the bar's right end and starts hidden.
    c.progressPanel->hide();
    bar->setSizeGripEnabled(true);
}

void buildMenus(QMainWindow& window, Controls& c)
{
    // File and About are plain actions on the menu bar, not submenus. The popup menu below is a
    // separate menu parented to the window.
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
    // An action group is exclusive by default, so checking one language unchecks the other.
    auto* group = new QActionGroup(&window);
    for (QAction* a : {c.slovenianAction, c.englishAction}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // Slovenian is the starting mark. applyCaptions later sets both marks from the language it is
    // given.
    c.slovenianAction->setChecked(true);
    c.helpAction = c.popupMenu->addAction(QStringLiteral("&Help"));
    c.popupMenu->addSeparator();
    c.refreshAction = c.popupMenu->addAction(QStringLiteral("Refresh"));
    c.popupMenu->addSeparator();
    c.wholeTreeAction = c.popupMenu->addAction(QStringLiteral("Sweep &every subdirectory, with no limit"));
    c.wholeTreeAction->setCheckable(true);
    c.relativeLinksAction = c.popupMenu->addAction(QStringLiteral("Links relative to the page's &folder"));
    c.relativeLinksAction->setCheckable(true);
    c.html5Action = c.popupMenu->addAction(QStringLiteral("HTML&5 page"));
    c.html5Action->setCheckable(true);
    c.stopAction = c.popupMenu->addAction(QStringLiteral("&Stop the sweep"));
    c.stopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    // Stop starts disabled, because no sweep runs yet.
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
    // Value-initialization starts every pointer as null until the builders fill it in.
    Controls c{};
    buildPanes(window, c);
    buildStatusBar(window, c);
    buildMenus(window, c);
    // fitToFont runs last, because it reads panels, size hints and the page list's height that the
    // three builders set up.
    fitToFont(c);

    // The order the Tab key walks; "Ignore title" comes last.
    const QList<QWidget*> tabOrder = {c.driveBox,       c.directoryView,  c.addLinksButton,    c.finishAndSaveButton,
                                      c.clearButton,    c.fullPathBox,    c.subdirectoriesBox, c.backgroundBox,
                                      c.backgroundEdit, c.headingEdit,    c.pageView,          c.filterBox,
                                      c.fileView,       c.ignoreTitlesBox};
    // Chains each widget to the next: 14 widgets give 13 calls.
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);
    // Closes the cycle, so Tab from the last control wraps to the drive box.
    QWidget::setTabOrder(c.ignoreTitlesBox, c.driveBox);
    return c;
}

void fitToFont(const Controls& c)
{
    // The boxes cover their panels, as the layout has them, but no wider
    // than the panel, so the drop-down button is never cut.
    for (const auto& [panel, box, layoutHeight] :
         {std::tuple{c.driveBoxPanel, c.driveBox, 22}, std::tuple{c.filterPanel, c.filterBox, 24}}) {
        // The box is as high as the layout has it or as its hint asks, whichever is more. The
        // panel is at least px(24) high, and the box takes the panel's full width.
        const int height = std::max(px(layoutHeight), box->sizeHint().height());
        Panel::place(panel, Align::Top, QRect(0, 0, 1, std::max(px(24), height)));
        box->setGeometry(0, 0, panel->width(), height);
    }

    // The right area's column, top to bottom as the layout draws it. Each
    // control is as big as the layout makes it or as its caption needs, and
    // stands at least as far from the one above as the layout has it, and
    // never on it.
    struct Slot {
        QWidget* control;
        int top, width, height;  // in layout pixels
    };
    // These are the same tops and sizes buildPanes uses for this column.
    const Slot column[] = {{c.addLinksButton, 16, 169, 25},     {c.finishAndSaveButton, 40, 169, 25},
                           {c.clearButton, 64, 169, 25},        {c.fullPathBox, 96, 153, 17},
                           {c.subdirectoriesBox, 112, 153, 17}, {c.ignoreTitlesBox, 128, 185, 17},
                           {c.backgroundBox, 152, 153, 17},     {c.backgroundEdit, 168, 169, 24},
                           {c.headingLabel, 200, 46, 16},       {c.headingEdit, 216, 169, 24}};
    const int left = px(232);
    int bottom = 0, layoutBottom = 0, right = 0;
    for (const auto& [control, top, width, height] : column) {
        const QSize hint = control->sizeHint();
        // Line edits have no caption, so only captioned controls may grow wider than the layout.
        // Every control may grow taller.
        const bool captioned = qobject_cast<QLineEdit*>(control) == nullptr;
        const int w = captioned ? std::max(px(width), hint.width()) : px(width);
        const int h = std::max(px(height), hint.height());
        int y = px(top);
        // The first control keeps its layout top. Each later one keeps its layout gap, at least 1
        // pixel, below where the previous control actually ends. In layout pixels, the full-path
        // box has a gap of 96 − (64 + 25) = 7; if the clear button grew to end at 95, the box
        // would go to max(96, 95 + 7) = 102.
        if (layoutBottom > 0)
            y = std::max(y, bottom + std::max(px(top - layoutBottom), 1));
        control->setGeometry(left, y, w, h);
        bottom = y + h;
        layoutBottom = top + height;
        // right holds the widest right edge in the column, and it sets the smallest width below.
        right = std::max(right, left + w);
    }

    // The smallest window still shows every control: the column above the
    // page list, and a few rows of each pane.
    const auto paneRoom = [](const QWidget* pane) { return pane->minimumSizeHint().height() + 2; };
    const int pageHeight = c.pageView->height();
    // The right area's smallest height is the column's bottom plus px(10), or the filter panel
    // with the file list's room, whichever is taller, plus the page list below it.
    const int rightArea =
        std::max({bottom + px(10), c.filterPanel->height() + paneRoom(c.fileView) + 2}) + pageHeight + 2;
    const int leftColumn = c.driveBoxPanel->height() + paneRoom(c.directoryView) + 2;
    // The width is the left column, plus the column's right edge, plus the panel's border pixels.
    c.mainPanel->setMinimumSize(2 + c.leftColumn->width() + right + 1, 2 + std::max(leftColumn, rightArea));
    // The window takes its new smallest size now, not at the next turn of
    // the event loop: the stored placement is checked against it.
    if (QLayout* windowLayout = c.mainPanel->window()->layout())
        windowLayout->activate();
}

void applyCaptions(const Controls& c, Language language, core::FilterBox& filter)
{
    // Binds the language once, so each caption below is looked up the same way.
    const auto t = [language](Text id) { return text(id, language); };
    c.addLinksButton->setText(t(Text::AddLinksButton));
    c.finishAndSaveButton->setText(t(Text::FinishAndSaveButton));
    c.clearButton->setText(t(Text::ClearButton));
    c.fullPathBox->setText(t(Text::FullPathBox));
    c.backgroundBox->setText(t(Text::BackgroundBox));
    c.subdirectoriesBox->setText(t(Text::SubdirectoriesBox));
    c.ignoreTitlesBox->setText(t(Text::IgnoreTitlesBox));
    // Both marks are set explicitly, so the menu agrees with the language even when the switch did
    // not come from the menu.
    c.slovenianAction->setChecked(language == Language::Slovenian);
    c.englishAction->setChecked(language == Language::English);
    filter.setFilter(text::typedBytes(t(Text::FilterList)));
    c.headingLabel->setText(t(Text::HeadingLabel));
    c.fileMenuAction->setText(t(Text::FileMenu));
    c.aboutAction->setText(t(Text::AboutMenu));
    c.updateAction->setText(t(Text::UpdateItem));
    c.helpAction->setText(t(Text::HelpItem));
    c.refreshAction->setText(t(Text::RefreshItem));
    c.exitAction->setText(t(Text::ExitItem));
    c.wholeTreeAction->setText(t(Text::WholeTreeItem));
    c.relativeLinksAction->setText(t(Text::RelativeLinksItem));
    c.html5Action->setText(t(Text::Html5PageItem));
    c.stopAction->setText(t(Text::StopItem));

    // fitToFont runs after every caption has changed, because a longer caption can grow a control
    // and move the ones below it.
    fitToFont(c);
    c.directoryView->setAccessibleName(t(Text::DirectoriesName));
    c.fileView->setAccessibleName(t(Text::FilesName));
    c.pageView->setAccessibleName(t(Text::PageName));
    c.backgroundEdit->setAccessibleName(t(Text::PictureName));
    c.driveBox->setAccessibleName(t(Text::DrivesName));
    c.filterBox->setAccessibleName(t(Text::FilterName));
    // The bar's name says what it is. The status line and the progress have
    // none: a label's text is then its name, and each change of it is told
    // to a screen reader.
    c.statusBar->setAccessibleName(t(Text::StatusBarName));
}

}  // namespace ondrilo::ui
