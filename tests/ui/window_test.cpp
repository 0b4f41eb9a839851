/*
 * Tests the main window as a user meets it, each test on a window started through Started, with
 * scripted dialogs and a settings folder of its own. Keys and clicks are simulated with QTest, or
 * events are sent straight to a widget. Results are read from focus, widget state, the dialogs'
 * recorded requests, URLs and errors, and the page's lines. One test calls text::showOnOneRow
 * directly to check how names are fitted onto one row.
 */
#include "ui_support.h"

#include "text/text_codec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>

#include <filesystem>

using namespace ondrilo;
using test::qs;
using test::Started;

TEST(Window, TabWalksTheControlsInTheLayoutsOrder)
{
    Started s;
    ui::MainWindow& w = *s.form;
    const QList<QWidget*> expected = {
        w.controls().directoryView,   w.controls().addLinksButton, w.controls().finishAndSaveButton,
        w.controls().clearButton,     w.controls().fullPathBox,    w.controls().subdirectoriesBox,
        w.controls().backgroundBox,   w.controls().backgroundEdit, w.controls().headingEdit,
        w.controls().pageView,        w.controls().filterBox,      w.controls().fileView,
        w.controls().ignoreTitlesBox, w.controls().driveBox};
    // The drive box has focus after start, and the list ends with it again, so Tab must wrap round
    // from the last control.
    EXPECT_EQ(QApplication::focusWidget(), w.controls().driveBox);
    for (QWidget* next : expected) {
        // Tab goes to whichever widget has focus now, so each step starts where the previous one
        // left off.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    // A disabled picture name is skipped.
    w.controls().backgroundEdit->setEnabled(false);
    // From the background box, Tab must now jump over the disabled edit to the heading edit.
    w.controls().backgroundBox->setFocus();
    QTest::keyClick(w.controls().backgroundBox, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.controls().headingEdit);
}

TEST(Window, CtrlXFromEitherLineEditClosesTheWindowAndCutsNothing)
{
    for (const bool heading : {false, true}) {
        Started s;
        ui::MainWindow& w = *s.form;
        QLineEdit* edit = heading ? w.controls().headingEdit : w.controls().backgroundEdit;
        edit->setText(QStringLiteral("keep me"));
        edit->setFocus();
        // With all text selected, a real cut would have had something to take, so an unchanged
        // text shows that none happened.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        EXPECT_FALSE(w.isVisible()) << heading;
        EXPECT_EQ(edit->text(), QStringLiteral("keep me")) << heading;
    }
}

TEST(Window, CtrlIOpensTheUpdatePageFromEveryControl)
{
    Started s;
    ui::MainWindow& w = *s.form;
    const QList<QWidget*> controls = {
        w.controls().driveBox,    w.controls().directoryView,  w.controls().addLinksButton,
        w.controls().fullPathBox, w.controls().backgroundEdit, w.controls().headingEdit,
        w.controls().pageView,    w.controls().filterBox,      w.controls().fileView};
    for (QWidget* c : controls) {
        c->setFocus();
        QTest::keyClick(c, Qt::Key_I, Qt::ControlModifier);
    }
    // One URL per control, all the same address.
    ASSERT_EQ(s.dialogs.urls.size(), controls.size());
    for (const QUrl& url : s.dialogs.urls)
        EXPECT_EQ(url, QUrl(QStringLiteral("https://www.velkaro.example/ondrilo/update.html")));
}

TEST(Window, PictureChooserPutsTheBareNameIntoTheEditAndKeepsItOnCancel)
{
    Started s;
    ui::MainWindow& w = *s.form;
    // Ticking and cancelling right after start: ticked, enabled, empty.
    QTest::mouseClick(w.controls().backgroundBox, Qt::LeftButton);
    // No open answer is queued, so the scripted dialog returns nothing, as a cancel would. The box
    // stays ticked and the edit enabled though empty.
    EXPECT_TRUE(w.controls().backgroundBox->isChecked());
    EXPECT_TRUE(w.controls().backgroundEdit->isEnabled());
    EXPECT_TRUE(w.controls().backgroundEdit->text().isEmpty());
    ASSERT_EQ(s.dialogs.openRequests.size(), 1u);
    // The first request starts in the directory pane's folder and lists GIF and JPG pictures as
    // its first filter.
    EXPECT_EQ(s.dialogs.openRequests[0].proposedPath, qs(w.directoryPane().directory()));
    EXPECT_EQ(s.dialogs.openRequests[0].filters.constFirst(), QStringLiteral("GIF, JPG (*.gif *.jpg *.jpe)"));

    // Untick, tick and choose: the bare name, enabled.
    QTest::mouseClick(w.controls().backgroundBox, Qt::LeftButton);
    // The answer is a full path; only its last component, back.gif, must land in the edit.
    s.dialogs.openAnswers.push_back(QStringLiteral("/home/ana/pics/back.gif"));
    QTest::mouseClick(w.controls().backgroundBox, Qt::LeftButton);
    EXPECT_EQ(w.controls().backgroundEdit->text(), QStringLiteral("back.gif"));
    EXPECT_TRUE(w.controls().backgroundEdit->isEnabled());

    // Untick: disabled, the name stays. Tick and cancel: still disabled.
    QTest::keyClick(w.controls().backgroundBox, Qt::Key_Space);
    EXPECT_FALSE(w.controls().backgroundEdit->isEnabled());
    // Ticking again with no answer queued cancels the dialog: the box is ticked but the edit stays
    // disabled, unlike after the cancel right after start.
    QTest::keyClick(w.controls().backgroundBox, Qt::Key_Space);
    EXPECT_TRUE(w.controls().backgroundBox->isChecked());
    EXPECT_FALSE(w.controls().backgroundEdit->isEnabled());
    EXPECT_EQ(w.controls().backgroundEdit->text(), QStringLiteral("back.gif"));
    // The dialog offers the last file again.
    EXPECT_EQ(s.dialogs.openRequests.back().proposedPath, QStringLiteral("/home/ana/pics/back.gif"));
}

TEST(Window, FileMenuOpensThePopupBelowTheFramesCornerWhereverTheWindowIs)
{
    Started s;
    ui::MainWindow& w = *s.form;
    // Two corners show that the popup follows the window rather than sitting at a fixed place.
    for (const QPoint corner : {QPoint(40, 30), QPoint(120, 90)}) {
        w.move(corner);
        // The move reaches the window as a window-system event: handled
        // now, not after a wait.
        QApplication::processEvents();
        w.controls().fileMenuAction->trigger();
        EXPECT_TRUE(w.controls().popupMenu->isVisible());
        // The popup sits 5 right of and 50 below the frame's top-left: for a frame at (40, 30) it
        // is at (45, 80).
        EXPECT_EQ(w.controls().popupMenu->pos(), w.frameGeometry().topLeft() + QPoint(5, 50));
        // Hidden before the next round, so the next trigger must show it afresh.
        w.controls().popupMenu->hide();
    }
}

TEST(Window, RightClickAnywhereOpensThePopupMenu)
{
    Started s;
    ui::MainWindow& w = *s.form;
    const QList<QWidget*> targets = {w.controls().headingEdit, w.controls().pageView->viewport(),
                                     w.controls().statusPanel, w.controls().addLinksButton};
    for (QWidget* target : targets) {
        // The event is built by hand and sent straight to each target, one of them the page list's
        // viewport rather than the list itself.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &event);
        EXPECT_TRUE(w.controls().popupMenu->isVisible());
        w.controls().popupMenu->hide();
    }
}

TEST(Window, FailureIsReportedWithItsFullStopAndTheWindowGoesOn)
{
    test::TempTree tree;
    tree.dir("gone");
    Started s;
    ui::MainWindow& w = *s.form;
    w.directoryPane().setDirectory(tree.path("gone"));
    // The folder is removed after the pane has entered it, so only the refresh meets its absence.
    std::filesystem::remove(tree.path("gone"));
    w.controls().refreshAction->trigger();
    // Exactly one error, with its full stop, and afterwards neither the window nor the pane's
    // directory has changed.
    EXPECT_EQ(s.dialogs.errors, QStringList{QStringLiteral("File not found.")});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.directoryPane().directory(), tree.path("gone"));
}

TEST(Window, ResizingGrowsOnlyThePanesAndThePageList)
{
    Started s;
    ui::MainWindow& w = *s.form;
    const QSize dirs = w.controls().directoryView->size(), files = w.controls().fileView->size(),
                page = w.controls().pageView->size();
    const QPoint button = w.controls().addLinksButton->pos();
    // The window grows 100 wide and 80 high: the two panes take all the height, the page list all
    // the width, and the button stays put.
    w.resize(w.size() + QSize(100, 80));
    QApplication::processEvents();  // the resize arrives as a window-system event
    EXPECT_EQ(w.controls().directoryView->size(), dirs + QSize(0, 80));
    EXPECT_EQ(w.controls().fileView->size(), files + QSize(0, 80));
    EXPECT_EQ(w.controls().pageView->size(), page + QSize(100, 0));
    EXPECT_EQ(w.controls().addLinksButton->pos(), button);
}

TEST(Window, DirectoryPaneEntersOnEnterAndDoubleClickButNotOnASingleClick)
{
    test::TempTree tree;
    tree.dir("a/b");
    Started s;
    ui::MainWindow& w = *s.form;
    w.directoryPane().setDirectory(tree.root());
    // The row after the current entry is the tree root's only subfolder, a.
    const auto sub = static_cast<int>(w.directoryPane().currentEntry() + 1);
    const QModelIndex index = w.controls().directoryView->model()->index(sub, 0);
    // A single click only selects: the directory is unchanged and selected() reports the clicked
    // row.
    QTest::mouseClick(w.controls().directoryView->viewport(), Qt::LeftButton, {},
                      w.controls().directoryView->visualRect(index).center());
    EXPECT_EQ(w.directoryPane().directory(), tree.root());
    EXPECT_EQ(w.directoryPane().selected(), sub);
    w.controls().directoryView->setFocus();
    QTest::keyClick(w.controls().directoryView, Qt::Key_Return);
    EXPECT_EQ(w.directoryPane().directory(), tree.path("a"));
    // The list lays out its new rows now, not at its delayed layout's turn.
    w.controls().directoryView->doItemsLayout();
    // The row after the new current entry is b, the only subfolder of a.
    const QModelIndex b =
        w.controls().directoryView->model()->index(static_cast<int>(w.directoryPane().currentEntry() + 1), 0);
    // As a real double click arrives: press, release, double click, release.
    const QPoint at = w.controls().directoryView->visualRect(b).center();
    QTest::mouseClick(w.controls().directoryView->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.controls().directoryView->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(w.controls().directoryView->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(w.directoryPane().directory(), tree.path("a/b"));
}

TEST(Window, NamesWithControlCharactersShowTheirMarksInThePanes)
{
    test::TempTree tree;
    // \r sorts before r, so car\rret.htm is listed before carret.htm.
    for (const char* name : {"car\rret.htm", "carret.htm", "new\nline.htm", "tab\there.htm"})
        tree.file(name);
    tree.dir("two\nlines");
    Started s;
    ui::MainWindow& w = *s.form;
    w.directoryPane().setDirectory(tree.root());
    QStringList files;
    const QAbstractItemModel* fileModel = w.controls().fileView->model();
    for (int row = 0; row < fileModel->rowCount(); ++row)
        files << fileModel->data(fileModel->index(row, 0)).toString();
    // Each control character shows as its Unicode control picture: carriage return as U+240D, line
    // feed as U+240A and tab as U+2409.
    EXPECT_EQ(files, (QStringList{QString::fromUtf8("car\u240Dret.htm"), QStringLiteral("carret.htm"),
                                  QString::fromUtf8("new\u240Aline.htm"), QString::fromUtf8("tab\u2409here.htm")}));
    const QAbstractItemModel* dirModel = w.controls().directoryView->model();
    const QModelIndex sub = dirModel->index(static_cast<int>(w.directoryPane().currentEntry()) + 1, 0);
    // Only the end of the directory row is compared.
    EXPECT_TRUE(dirModel->data(sub).toString().endsWith(QString::fromUtf8("two\u240Alines")));
}

TEST(Window, NoCharacterOfANameBreaksItsRowAndACutNeverSplitsACharacter)
{
    // Each case gives the raw name bytes, a limit and the text shown. The cut cases bear out that
    // the limit counts bytes.
    const struct {
        std::string bytes;
        std::size_t limit;
        QString shown;
    } cases[] = {
        {"line\xE2\x80\xA8sep", 100, QString::fromUtf8("line\u21B5sep")},
        {"para\xE2\x80\xA9sep", 100, QString::fromUtf8("para\u00B6sep")},
        {"next\xC2\x85line", 100, QString::fromUtf8("next\uFFFDline")},
        {"c1\x85"
         "byte",
         100, QString::fromUtf8("c1\uFFFDbyte")},  // an invalid byte shows as a C1 control would
        {"del\x7F", 100, QString::fromUtf8("del\u2421")},
        // Cut inside č (C4 8D): the whole letter goes, never half of it.
        {"ab\xC4\x8D", 3, QString::fromUtf8("ab\u2026")},
        {"ab\xC4\x8Dx", 4, QString::fromUtf8("ab\u010D\u2026")},
        {"ab\xE2\x82\xAC", 4, QString::fromUtf8("ab\u2026")},
        // A stray continuation byte is no character to keep whole.
        {"ab\x8D\x8Dxy", 3, QString::fromUtf8("ab\uFFFD\u2026")},
    };
    // Worked cuts: ab followed by č is 4 bytes, so a limit of 3 would split č and it goes whole,
    // leaving ab and the ellipsis. With a limit of 4, č fits and the x after it is cut. A 3-byte
    // character after ab ends at byte 5, past 4, so it goes.
    for (const auto& c : cases)
        EXPECT_EQ(text::showOnOneRow(c.bytes, c.limit), c.shown) << c.bytes;
}

TEST(Window, RunningOutOfMemoryIsReportedInWordsAndChangesNothing)
{
    Started s;
    ui::MainWindow& w = *s.form;
    // Throwing from inside the open dialog simulates running out of memory while the user chooses
    // a picture.
    s.dialogs.onOpenFile = [] { throw std::bad_alloc(); };
    QTest::mouseClick(w.controls().backgroundBox, Qt::LeftButton);
    // The failure comes out as one worded error report through the dialogs.
    EXPECT_EQ(s.dialogs.errors, QStringList{QStringLiteral("Not enough memory.")});
    EXPECT_TRUE(w.controls().backgroundEdit->text().isEmpty());
    // Twelve lines are the page's head alone, so no link was added.
    EXPECT_EQ(s.pageLines().size(), 12u);
}
