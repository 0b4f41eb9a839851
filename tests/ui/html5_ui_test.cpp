// The window's html5 page: the menu item that chooses it for the next new
// page, what the status line says of it, that it is remembered, and that
// the window saves the bytes ondrilo-index --format=html5 writes.

#include "ui_support.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace ondrilo;
using test::qs;
using test::readFile;
using test::Started;

TEST(Html5Window, TheMenuItemChoosesTheNextPageAndTheStatusLineSaysSo)
{
    Started s;
    ui::MainWindow& w = *s.form;
    const ui::Controls& c = w.controls();
    EXPECT_EQ(c.html5Action->text(), QStringLiteral("HTML&5 page"));
    EXPECT_FALSE(c.html5Action->isChecked());
    ASSERT_EQ(s.pageLines().front(), "<HTML>");

    // The page in hand keeps its format.
    c.html5Action->trigger();
    EXPECT_EQ(w.statusText(), QStringLiteral("The next page will be an HTML5 page."));
    EXPECT_EQ(s.pageLines().front(), "<HTML>");
    c.slovenianAction->trigger();
    EXPECT_EQ(c.html5Action->text(), QStringLiteral("Stran HTML&5"));
    c.html5Action->trigger();
    EXPECT_EQ(w.statusText(), QString::fromUtf8("Naslednja stran bo klasična stran."));
    c.html5Action->trigger();
    EXPECT_EQ(w.statusText(), QStringLiteral("Naslednja stran bo stran HTML5."));
    c.englishAction->trigger();
    c.html5Action->trigger();
    EXPECT_EQ(w.statusText(), QStringLiteral("The next page will be a classic page."));
    c.html5Action->trigger();

    // "Clear the list" starts the next page, in the language shown now.
    QTest::mouseClick(c.clearButton, Qt::LeftButton);
    EXPECT_EQ(s.pageLines()[0], "<!DOCTYPE html>");
    EXPECT_EQ(s.pageLines()[1], "<html lang=\"en\">");
    c.slovenianAction->trigger();
    QTest::mouseClick(c.clearButton, Qt::LeftButton);
    EXPECT_EQ(s.pageLines()[1], "<html lang=\"sl\">");
}

TEST(Html5Window, ASweepSavesTheCommandLinesHtml5Page)
{
    test::TempTree t;
    for (const char* d : {"D", "D/X", "D/X/X1", "D/Y"}) {
        t.file(std::string(d) + "/page.htm", "<title lang=en>P \xC4\x8D</title>");
        t.file(std::string(d) + "/a b#%.txt", "plain");
    }
    const std::string d = t.path("D");
    Started s;
    ui::MainWindow& w = *s.form;
    const ui::Controls& c = w.controls();
    c.html5Action->trigger();
    c.relativeLinksAction->trigger();
    QTest::mouseClick(c.clearButton, Qt::LeftButton);
    w.directoryPane().setDirectory(d);
    c.subdirectoriesBox->setChecked(true);
    QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
    c.headingEdit->setText(QStringLiteral("Pages"));
    s.dialogs.saveAnswers.push_back(qs(t.path("saved.html")));
    s.dialogs.saveAnswers.push_back(qs(t.path("saved.html")));
    // A second finish replaces the first one's tail.
    QTest::mouseClick(c.finishAndSaveButton, Qt::LeftButton);
    QTest::mouseClick(c.finishAndSaveButton, Qt::LeftButton);
    const test::Ran command = test::runProgram(
        {ONDRILO_INDEX_PROGRAM, "--format=html5", "--language=en", "-r", "--relative", "-H", "Pages", d});
    ASSERT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(readFile(t.path("saved.html")), command.out);
    EXPECT_EQ(test::countOf(command.out, "<footer"), 1u);
}

TEST(Html5Window, TheChoiceIsRememberedAndTheFirstPageIsOfIt)
{
    Started s;
    s.form->controls().html5Action->trigger();
    s.form->close();
    const std::string stored = s.settings.read();
    const std::size_t relative = stored.find("relativnePovezave=");
    const std::size_t html5 = stored.find("stranHtml5=@String(1\\0)");
    ASSERT_NE(html5, std::string::npos) << stored;
    EXPECT_LT(relative, html5);

    // The first page speaks the language the window is about to show.
    std::string slovenian = stored;
    slovenian.replace(slovenian.find("jezik=@String(1"), 15, "jezik=@String(0");
    Started again(slovenian);
    EXPECT_TRUE(again.form->controls().html5Action->isChecked());
    EXPECT_EQ(again.pageLines()[1], "<html lang=\"sl\">");
    EXPECT_NE(again.pageLines()[11].find("<label>Išči"), std::string::npos);
}
