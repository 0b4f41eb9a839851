#include "ui_support.h"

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
    ui::TForm1& w = *s.form;
    const QList<QWidget*> expected = {w.Dirs1,    w.Button1, w.Button2, w.Button3, w.CheckBox1,
                                      w.CheckBox3, w.CheckBox2, w.Edit1, w.Edit2,   w.ListBox1,
                                      w.Filter1,  w.Files1,  w.CheckBox4, w.DriveComboBox1};
    EXPECT_EQ(QApplication::focusWidget(), w.DriveComboBox1);
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    // A disabled picture name is skipped.
    w.Edit1->setEnabled(false);
    w.CheckBox2->setFocus();
    QTest::keyClick(w.CheckBox2, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.Edit2);
}

TEST(Window, CtrlXFromALineEditClosesTheWindowAndCutsNothing)
{
    Started s;
    ui::TForm1& w = *s.form;
    w.Edit1->setText(QStringLiteral("keep me"));
    w.Edit1->setFocus();
    w.Edit1->selectAll();
    QTest::keyClick(w.Edit1, Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("keep me"));
}

TEST(Window, CtrlIOpensTheUpdatePageFromEveryControl)
{
    Started s;
    ui::TForm1& w = *s.form;
    const QList<QWidget*> controls = {w.DriveComboBox1, w.Dirs1,  w.Button1, w.CheckBox1, w.Edit1,
                                      w.Edit2,          w.ListBox1, w.Filter1, w.Files1};
    for (QWidget* c : controls) {
        c->setFocus();
        QTest::keyClick(c, Qt::Key_I, Qt::ControlModifier);
    }
    ASSERT_EQ(s.dialogs.urls.size(), controls.size());
    for (const QUrl& url : s.dialogs.urls)
        EXPECT_EQ(url, QUrl(QStringLiteral("https://www.velkaro.example/ondrilo/update.html")));
}

TEST(Window, PictureChooserPutsTheBareNameIntoTheEditAndKeepsItOnCancel)
{
    Started s;
    ui::TForm1& w = *s.form;
    // Ticking and cancelling right after start: ticked, enabled, empty.
    QTest::mouseClick(w.CheckBox2, Qt::LeftButton);
    EXPECT_TRUE(w.CheckBox2->isChecked());
    EXPECT_TRUE(w.Edit1->isEnabled());
    EXPECT_TRUE(w.Edit1->text().isEmpty());
    ASSERT_EQ(s.dialogs.openRequests.size(), 1u);
    EXPECT_EQ(s.dialogs.openRequests[0].proposedPath, qs(w.directoryPane().directory()));
    EXPECT_EQ(s.dialogs.openRequests[0].filters.constFirst(), QStringLiteral("GIF, JPG (*.gif *.jpg *.jpe)"));

    // Untick, tick and choose: the bare name, enabled.
    QTest::mouseClick(w.CheckBox2, Qt::LeftButton);
    s.dialogs.openAnswers.push_back(QStringLiteral("/home/ana/pics/back.gif"));
    QTest::mouseClick(w.CheckBox2, Qt::LeftButton);
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("back.gif"));
    EXPECT_TRUE(w.Edit1->isEnabled());

    // Untick: disabled, the name stays. Tick and cancel: still disabled.
    QTest::keyClick(w.CheckBox2, Qt::Key_Space);
    EXPECT_FALSE(w.Edit1->isEnabled());
    QTest::keyClick(w.CheckBox2, Qt::Key_Space);
    EXPECT_TRUE(w.CheckBox2->isChecked());
    EXPECT_FALSE(w.Edit1->isEnabled());
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("back.gif"));
    // The dialog offers the last file again.
    EXPECT_EQ(s.dialogs.openRequests.back().proposedPath, QStringLiteral("/home/ana/pics/back.gif"));
}

TEST(Window, FileMenuOpensThePopupBelowTheFramesCornerWhereverTheWindowIs)
{
    Started s;
    ui::TForm1& w = *s.form;
    for (const QPoint corner : {QPoint(40, 30), QPoint(120, 90)}) {
        w.move(corner);
        QTest::qWait(10);
        w.M1->trigger();
        EXPECT_TRUE(w.PopupMenu1->isVisible());
        EXPECT_EQ(w.PopupMenu1->pos(), w.frameGeometry().topLeft() + QPoint(5, 50));
        w.PopupMenu1->hide();
    }
}

TEST(Window, RightClickAnywhereOpensThePopupMenu)
{
    Started s;
    ui::TForm1& w = *s.form;
    const QList<QWidget*> targets = {w.Edit2, w.ListBox1->viewport(), w.StatusPanels[2], w.Button1};
    for (QWidget* target : targets) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &event);
        EXPECT_TRUE(w.PopupMenu1->isVisible());
        w.PopupMenu1->hide();
    }
}

TEST(Window, FailureIsReportedWithItsFullStopAndTheWindowGoesOn)
{
    test::TempTree tree;
    tree.dir("gone");
    Started s;
    ui::TForm1& w = *s.form;
    w.directoryPane().setDirectory(tree.path("gone"));
    std::filesystem::remove(tree.path("gone"));
    w.P4->trigger();
    EXPECT_EQ(s.dialogs.errors, QStringList{QStringLiteral("File not found.")});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.directoryPane().directory(), tree.path("gone"));
}

TEST(Window, ResizingGrowsOnlyThePanesAndThePageList)
{
    Started s;
    ui::TForm1& w = *s.form;
    const QSize dirs = w.Dirs1->size(), files = w.Files1->size(), page = w.ListBox1->size();
    const QPoint button = w.Button1->pos();
    w.resize(w.size() + QSize(100, 80));
    QTest::qWait(10);
    EXPECT_EQ(w.Dirs1->size(), dirs + QSize(0, 80));
    EXPECT_EQ(w.Files1->size(), files + QSize(0, 80));
    EXPECT_EQ(w.ListBox1->size(), page + QSize(100, 0));
    EXPECT_EQ(w.Button1->pos(), button);
}

TEST(Window, DirectoryPaneEntersOnEnterAndDoubleClickButNotOnASingleClick)
{
    test::TempTree tree;
    tree.dir("a/b");
    Started s;
    ui::TForm1& w = *s.form;
    w.directoryPane().setDirectory(tree.root());
    const int sub = w.directoryPane().currentEntry() + 1;
    const QModelIndex index = w.Dirs1->model()->index(sub, 0);
    QTest::mouseClick(w.Dirs1->viewport(), Qt::LeftButton, {}, w.Dirs1->visualRect(index).center());
    EXPECT_EQ(w.directoryPane().directory(), tree.root());
    EXPECT_EQ(w.directoryPane().selected(), sub);
    w.Dirs1->setFocus();
    QTest::keyClick(w.Dirs1, Qt::Key_Return);
    EXPECT_EQ(w.directoryPane().directory(), tree.path("a"));
    QTest::qWait(20);  // the list lays out its new rows
    const QModelIndex b = w.Dirs1->model()->index(w.directoryPane().currentEntry() + 1, 0);
    // As a real double click arrives: press, release, double click, release.
    const QPoint at = w.Dirs1->visualRect(b).center();
    QTest::mouseClick(w.Dirs1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.Dirs1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(w.Dirs1->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(w.directoryPane().directory(), tree.path("a/b"));
}
