// The window's links relative to the page's folder: the same page as
// ondrilo-index --relative, and later presses that lead from the folder of
// the first one.

#include "ui_support.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>

using namespace ondrilo;
using test::qs;
using test::readFile;
using test::Started;

using Lines = std::vector<std::string>;

TEST(RelativeLinksWindow, ASweepSavesTheCommandLinesPageAndLaterPressesLeadFromThePagesFolder)
{
    test::TempTree t;
    for (const char* d : {"D", "D/X", "D/X/X1", "D/Y"}) {
        t.file(std::string(d) + "/page.htm", "<title>P</title>");
        t.file(std::string(d) + "/a b#%.txt", "plain");
    }
    t.file("E/e.txt", "sibling");
    const std::string d = t.path("D");
    Started s;
    ui::MainWindow& w = *s.form;
    const ui::Controls& c = w.controls();
    c.relativeLinksAction->trigger();
    w.directoryPane().setDirectory(d);
    c.subdirectoriesBox->setChecked(true);
    QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
    // The sweep leaves "Use full path" as it was: the links are relative.
    EXPECT_FALSE(c.fullPathBox->isChecked());

    // The save dialog opens in the page's folder, wherever the pane is now.
    s.dialogs.saveAnswers.push_back(qs(t.path("saved.html")));
    QTest::mouseClick(c.finishAndSaveButton, Qt::LeftButton);
    ASSERT_EQ(s.dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(s.dialogs.saveRequests[0].proposedPath, qs(d + "/index.html"));
    const test::Ran command = test::runProgram({ONDRILO_INDEX_PROGRAM, "-r", "--relative", d});
    ASSERT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(readFile(t.path("saved.html")), command.out);

    // A new page: its folder is that of its first press. A press from below
    // it leads down, one from beside it up and over; a ticked "Use full
    // path" wins for the lines added while it is ticked.
    c.subdirectoriesBox->setChecked(false);
    w.directoryPane().setDirectory(t.path("D/X"));
    QTest::mouseClick(c.clearButton, Qt::LeftButton);
    QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
    w.directoryPane().setDirectory(t.path("D/X/X1"));
    QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
    w.directoryPane().setDirectory(t.path("E"));
    QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
    c.fullPathBox->setChecked(true);
    QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
    EXPECT_EQ(s.pageBody(),
              (Lines{"<LI><A HREF=\"a%20b%23%25.txt\">a b#%.txt</A></LI>", "<LI><A HREF=\"page.htm\">P</A></LI>",
                     "<LI><A HREF=\"X1/a%20b%23%25.txt\">a b#%.txt</A></LI>", "<LI><A HREF=\"X1/page.htm\">P</A></LI>",
                     "<LI><A HREF=\"../../E/e.txt\">e.txt</A></LI>",
                     "<LI><A HREF=\"file://" + t.path("E") + "/e.txt\">e.txt</A></LI>"}));

    // Off, the page's links are as they were without the options, and the dialog offers
    // the file last saved.
    c.fullPathBox->setChecked(false);
    c.relativeLinksAction->trigger();
    QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
    EXPECT_EQ(s.pageBody().back(), "<LI><A HREF=\"e.txt\">e.txt</A></LI>");
    QTest::mouseClick(c.finishAndSaveButton, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.saveRequests.back().proposedPath, qs(t.path("saved.html")));

    // Remembered, after everything the window stored before.
    c.relativeLinksAction->trigger();
    w.close();
    const std::string stored = s.settings.read();
    EXPECT_NE(stored.find("relativnePovezave=@String(1\\0)"), std::string::npos) << stored;
    Started again(stored);
    EXPECT_TRUE(again.form->controls().relativeLinksAction->isChecked());
}

TEST(RelativeLinksWindow, TheMenuItemSpeaksBothLanguages)
{
    Started s;
    const ui::Controls& c = s.form->controls();
    c.englishAction->trigger();
    EXPECT_EQ(c.relativeLinksAction->text(), QStringLiteral("Links relative to the page's &folder"));
    c.slovenianAction->trigger();
    EXPECT_EQ(c.relativeLinksAction->text(), QStringLiteral("Povezave &glede na mapo strani"));
}
