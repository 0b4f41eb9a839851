#include "ui_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

using namespace ondrilo;
using test::qs;
using test::readFile;
using test::Started;

namespace {

using Lines = std::vector<std::string>;

Lines body(const Started& s)
{
    const Lines all = s.pageLines();
    return Lines(all.begin() + 12, all.end());
}

// D{X{X1, X2}, Y{Y1}}: every directory holds a page and a note.
std::string makeTree(const test::TempTree& t)
{
    for (const char* d : {"D", "D/X", "D/X/X1", "D/X/X2", "D/Y", "D/Y/Y1"}) {
        t.file(std::string(d) + "/page.htm", "<title>P</title>");
        t.file(std::string(d) + "/note.txt", "plain");
    }
    return t.path("D");
}

// The tree, and a started window standing in its top directory with
// "Include subdirectories" ticked.
struct ReadyToSweep {
    test::TempTree t;
    std::string d = makeTree(t);
    Started s;
    ui::TForm1& w = *s.form;
    ReadyToSweep()
    {
        w.directoryPane().setDirectory(d);
        w.CheckBox3->setChecked(true);
    }
};

Lines sectionsOf(const Lines& lines)
{
    Lines out;
    for (const auto& l : lines) {
        if (l.rfind("<BR><BR>", 0) == 0)
            out.push_back(l);
    }
    return out;
}

// Runs `action` once, at the first point where pending events are let run
// and `when` holds.
void atEventsPoint(QObject* context, std::function<bool()> when, std::function<void()> action)
{
    auto* timer = new QTimer(context);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, context, [timer, when, action] {
        if (!when())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

}  // namespace

TEST(LinksWindow, AddLinksWritesTheExactLinesOfARealDirectory)
{
    test::TempTree t;
    t.file("web/a.htm", "<html><head><TITLE>Home</TITLE></head>");
    t.file("web/b c.txt", "no title here");
    t.file("web/Z.htm", "<title>Zed</title>");
    Started s;
    ui::TForm1& w = *s.form;
    w.directoryPane().setDirectory(t.path("web"));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(body(s), (Lines{"<LI><A HREF=\"a.htm\">Home</A></LI>", "<LI><A HREF=\"b%20c.txt\">b c.txt</A></LI>",
                              "<LI><A HREF=\"Z.htm\">Zed</A></LI>"}));
    EXPECT_EQ(w.statusText(), QStringLiteral("Links added."));

    w.CheckBox1->setChecked(true);
    w.CheckBox4->setChecked(true);
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    const std::string prefix = "<LI><A HREF=\"file://" + t.path("web") + "/";
    EXPECT_EQ(body(s), (Lines{prefix + "a.htm\">a.htm</A></LI>", prefix + "b%20c.txt\">b c.txt</A></LI>",
                              prefix + "Z.htm\">Z.htm</A></LI>"}));
}

TEST(LinksWindow, FileDeletedAfterTheListingStopsWithFileNotFound)
{
    test::TempTree t;
    t.file("web/a.htm");
    t.file("web/b.htm");
    t.file("web/c.htm");
    Started s;
    ui::TForm1& w = *s.form;
    w.directoryPane().setDirectory(t.path("web"));
    std::filesystem::remove(t.path("web/b.htm"));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.errors, QStringList{QStringLiteral("File not found.")});
    EXPECT_EQ(body(s), Lines{"<LI><A HREF=\"a.htm\">a.htm</A></LI>"});
    EXPECT_EQ(w.statusText(), QStringLiteral("Adding links"));
}

TEST(SweepWindow, SweepsTheTreeAndLeavesFullPathTickedAndTheQueueEmpty)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    const Lines expected = {"<BR><BR>" + d + ":<BR>", "<BR><BR>" + d + "/X:<BR>", "<BR><BR>" + d + "/X/X1:<BR>",
                            "<BR><BR>" + d + "/X/X2:<BR>", "<BR><BR>" + d + "/Y:<BR>", "<BR><BR>" + d + "/Y/Y1:<BR>"};
    EXPECT_EQ(sectionsOf(body(s)), expected);
    EXPECT_EQ(body(s).size(), 18u);
    EXPECT_TRUE(w.CheckBox1->isChecked());
    EXPECT_TRUE(w.queue().empty());
    EXPECT_EQ(w.directoryPane().directory(), d + "/Y/Y1");
}

TEST(SweepWindow, NestedClearEndsTheSweepAtItsNextQueueAccess)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    QTimer::singleShot(0, &w, [&] { QTest::mouseClick(w.Button3, Qt::LeftButton); });
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.errors, QStringList{QStringLiteral("Unable to insert a line.")});
    EXPECT_EQ(s.pageLines().size(), 12u);
    EXPECT_TRUE(w.queue().empty());
}

TEST(SweepWindow, NestedFinishAndSaveWritesThePageAndSectionsFollowTheTail)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    test::TempTree out;
    s.dialogs.saveAnswers.push_back(qs(out.path("index.html")));
    QTimer::singleShot(0, &w, [&] { QTest::mouseClick(w.Button2, Qt::LeftButton); });
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    const Lines lines = body(s);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "</UL>");
    EXPECT_EQ(lines[2], "</BODY></HTML>");
    EXPECT_EQ(lines[3], "<BR><BR>" + d + ":<BR>");
    EXPECT_EQ(sectionsOf(lines).size(), 6u);
    const std::string saved = readFile(out.path("index.html"));
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 15);
}

TEST(SweepWindow, OptionsChangedDuringTheSweepApplyFromTheNextDirectory)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    t.file("D/X/X1/only.gif");
    // After the first section: untick "Use full path" and show only GIF pictures.
    atEventsPoint(
        &w, [&] { return w.page().size() > 12; },
        [&] {
            w.CheckBox1->setChecked(false);
            w.Filter1->setCurrentIndex(3);
            emit w.Filter1->activated(3);
        });
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    const Lines lines = body(s);
    EXPECT_EQ(sectionsOf(lines), (Lines{"<BR><BR>" + d + ":<BR>", "<BR><BR>" + d + "/X/X1:<BR>"}));
    EXPECT_EQ(lines.back(), "<LI><A HREF=\"only.gif\">only.gif</A></LI>");
    EXPECT_EQ(lines[1].rfind("<LI><A HREF=\"file://", 0), 0u);
}

TEST(SweepWindow, CloseDuringTheSweepWaitsForTheSweepAndStoresTheSweptDirectory)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    bool visibleAfterClose = false;
    QTimer::singleShot(0, &w, [&] { w.close(); });
    atEventsPoint(
        &w, [&] { return w.page().size() > 12; }, [&] { visibleAfterClose = w.isVisible(); });
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(sectionsOf(body(s)).size(), 6u);
    EXPECT_TRUE(s.settings.read().find("direktorij=@String(" + d + "\\0)") != std::string::npos) << s.settings.read();
    for (int i = 0; i < 100 && w.isVisible(); ++i)
        QTest::qWait(5);
    EXPECT_FALSE(w.isVisible());
}

TEST(SweepWindow, NoChosenDirectoryWarnsUnlessACloseWasRequested)
{
    for (const bool closing : {false, true}) {
        ReadyToSweep r;
        auto& [t, d, s, w] = r;
        // At the first events point: nothing selected in the directory pane.
        QTimer::singleShot(0, &w, [&] {
            if (closing)
                w.close();
            w.directoryPane().select(-1);
        });
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        const QStringList expected = closing ? QStringList() : QStringList{QStringLiteral("You have not chosen a directory!")};
        EXPECT_EQ(s.dialogs.plainMessages, expected) << closing;
        // The sweep went on without the start directory's subdirectories.
        EXPECT_EQ(sectionsOf(body(s)), Lines{"<BR><BR>" + d + ":<BR>"}) << closing;
    }
}
