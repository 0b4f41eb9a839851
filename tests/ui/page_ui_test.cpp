#include "ui_support.h"

#include "core/link_line.h"
#include "ui/models.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace ondrilo;
using test::qs;
using test::readFile;
using test::Started;

namespace {

std::string crlf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

const std::vector<std::string> kFreshHead = {
    "<HTML>",
    "<HEAD><TITLE>Index created with Ondrilo</TITLE>",
    "<STYLE>",
    "li,ul {font-family: Verdana, Tahoma, Arial, Helvetica, sans-serif; font-size: 10pt; font-style: strong; "
    "color: #000000}",
    "h2 {font-family: Verdana, Tahoma, Arial, Helvetica, sans-serif; font-size: 14pt; color: #808080}",
    "A:link {text-decoration: none ; color: #0000FF; font-size: 8pt;}",
    "A:visited {text-decoration: none ; color: #740163; font-size: 8pt;}",
    "</STYLE>",
    "</HEAD>",
    "<BODY BGCOLOR=\"#C0C0C0\">",
    "<H2></H2>",
    "<UL>",
};
const std::vector<std::string> kTail = {
    "</UL>",
    "<HR><FONT SIZE=-2 FACE=\"Arial, Helvetica\">Index created with <A "
    "HREF=\"https://www.velkaro.example/ondrilo/\">Ondrilo</A> version 1.41.</FONT>",
    "</BODY></HTML>",
};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void pressDelete(QWidget* list, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyPress(list, Qt::Key_Delete, modifiers);
    QTest::keyRelease(list, Qt::Key_Delete, modifiers);
}

void selectLine(ui::TForm1& w, int row)
{
    w.ListBox1->setFocus();
    const QModelIndex index = w.ListBox1->model()->index(row, 0);
    w.ListBox1->scrollTo(index);
    QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {}, w.ListBox1->visualRect(index).center());
}

}  // namespace

TEST(PageWindow, FreshStartAndSaveGivesFifteenLinesEachEndedByCrLf)
{
    test::TempTree out;
    Started s;
    ui::TForm1& w = *s.form;
    EXPECT_EQ(s.pageLines(), kFreshHead);
    s.dialogs.saveAnswers.push_back(qs(out.path("index.html")));
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    EXPECT_EQ(readFile(out.path("index.html")), crlf(join(kFreshHead, kTail)));
    EXPECT_EQ(w.statusText(), QStringLiteral("File saved."));
    ASSERT_EQ(s.dialogs.saveRequests.size(), 1u);
    const ui::FileRequest& request = s.dialogs.saveRequests[0];
    EXPECT_EQ(request.title, QStringLiteral("Ondrilo - Save Index"));
    EXPECT_EQ(request.proposedPath, qs(ondrilo::core::directoryPrefix(w.directoryPane().directory()) + "index.html"));
    EXPECT_EQ(request.filters, (QStringList{QStringLiteral("HTML (*.html)"), QStringLiteral("Text (*.txt)")}));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("html"));

    // The next finish offers the file last chosen and saves both tails.
    s.dialogs.saveAnswers.push_back(qs(out.path("index.html")));
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.saveRequests[1].proposedPath, qs(out.path("index.html")));
    EXPECT_EQ(readFile(out.path("index.html")), crlf(join(join(kFreshHead, kTail), kTail)));
}

TEST(PageWindow, FinishRewritesTheSlotsByPosition)
{
    struct Case {
        const char* name;
        int keepLines;        // cut the page down to this many lines first (0: keep)
        bool deleteFirstLine;
        bool background;
        const char* picture;
        const char* heading;
        std::vector<std::pair<int, std::string>> expectedLines;
        const char* error;    // nullptr: saved
        std::size_t linesAfter;
    };
    const Case cases[] = {
        {"background", 0, false, true, "back.gif", "", {{9, "<BODY BACKGROUND=\"back.gif\">"}, {2, "<STYLE>"}}, nullptr, 15},
        {"empty background", 0, false, true, "", "", {{9, "<BODY BACKGROUND=\"\">"}}, nullptr, 15},
        {"heading", 0, false, false, "", "My files", {{10, "<H2>My files</H2>"}, {9, "<BODY BGCOLOR=\"#C0C0C0\">"}}, nullptr, 15},
        {"blank heading counts", 0, false, false, "", " ", {{10, "<H2> </H2>"}}, nullptr, 15},
        {"line 0 deleted", 0, true, true, "b.gif", "New",
         {{9, "<BODY BACKGROUND=\"b.gif\">"}, {10, "<H2>New</H2>"}, {8, "<BODY BGCOLOR=\"#C0C0C0\">"}}, nullptr, 14},
        {"six lines", 6, false, true, "b.gif", "New", {{6, "</UL>"}}, "List index out of bounds (9)", 9},
        {"seven lines", 7, false, true, "b.gif", "New", {{9, "<BODY BACKGROUND=\"b.gif\">"}}, "List index out of bounds (10)", 10},
    };
    for (const Case& c : cases) {
        test::TempTree out;
        Started s;
        ui::TForm1& w = *s.form;
        if (c.deleteFirstLine)
            w.page().remove(0);
        while (c.keepLines > 0 && static_cast<int>(w.page().size()) > c.keepLines)
            w.page().remove(static_cast<long long>(w.page().size()) - 1);
        w.CheckBox2->setChecked(c.background);
        w.Edit1->setText(QString::fromUtf8(c.picture));
        w.Edit2->setText(QString::fromUtf8(c.heading));
        s.dialogs.saveAnswers.push_back(qs(out.path("p.html")));
        QTest::mouseClick(w.Button2, Qt::LeftButton);
        const auto lines = s.pageLines();
        EXPECT_EQ(lines.size(), c.linesAfter) << c.name;
        for (const auto& [index, text] : c.expectedLines) {
            ASSERT_LT(static_cast<std::size_t>(index), lines.size()) << c.name;
            EXPECT_EQ(lines[static_cast<std::size_t>(index)], text) << c.name;
        }
        if (c.error) {
            EXPECT_EQ(s.dialogs.errors, QStringList{QString::fromUtf8(c.error)}) << c.name;
            EXPECT_TRUE(s.dialogs.saveRequests.empty()) << c.name;
        } else {
            EXPECT_TRUE(s.dialogs.errors.isEmpty()) << c.name;
            EXPECT_EQ(readFile(out.path("p.html")), crlf(lines)) << c.name;
        }
    }
}

TEST(PageWindow, HeadingTypedAfterStartReachesTheFinishAndAClearedOneLeavesTheEarlier)
{
    test::TempTree out;
    Started s;
    ui::TForm1& w = *s.form;
    QTest::keyClicks(w.Edit2, QStringLiteral("Moje datoteke "));
    w.Edit2->insert(QString::fromUtf8("č"));
    QTest::mouseClick(w.Button2, Qt::LeftButton);  // cancelled
    EXPECT_EQ(s.pageLines()[10], "<H2>Moje datoteke \xC4\x8D</H2>");
    EXPECT_EQ(s.pageLines().size(), 15u);
    w.Edit2->clear();
    s.dialogs.saveAnswers.push_back(qs(out.path("p.html")));
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    EXPECT_EQ(s.pageLines()[10], "<H2>Moje datoteke \xC4\x8D</H2>");
    EXPECT_EQ(s.pageLines().size(), 18u);
}

TEST(PageWindow, SaveThatCannotCreateTheFileChangesNeitherStatusNorPage)
{
    test::TempTree out;
    Started s;
    ui::TForm1& w = *s.form;
    const std::string path = out.path("missing/p.html");
    s.dialogs.saveAnswers.push_back(qs(path));
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.errors, QStringList{qs("Cannot create file " + path + ".")});
    EXPECT_TRUE(w.statusText().isEmpty());
    EXPECT_EQ(s.pageLines().size(), 15u);
}

TEST(PageWindow, ClearStartsANewPageWithTheCurrentHeadingAndEmptiesTheQueue)
{
    Started s;
    ui::TForm1& w = *s.form;
    w.page().add("extra");
    w.queue().add("/somewhere");
    w.Edit2->setText(QStringLiteral("H"));
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    auto expected = kFreshHead;
    expected[10] = "<H2>H</H2>";
    EXPECT_EQ(s.pageLines(), expected);
    EXPECT_TRUE(w.queue().empty());
    EXPECT_EQ(w.statusText(), QStringLiteral("List cleared."));
}

TEST(PageWindow, DeleteRemovesTheSelectedLineWhateverModifiersAreHeld)
{
    Started s;
    ui::TForm1& w = *s.form;
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                  Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        const std::string victim = s.pageLines()[3];
        const std::size_t before = w.page().size();
        selectLine(w, 3);
        pressDelete(w.ListBox1, modifiers);
        EXPECT_EQ(w.page().size(), before - 1);
        EXPECT_NE(s.pageLines()[3], victim);
        // Nothing is selected afterwards: a second Delete removes nothing.
        EXPECT_TRUE(w.ListBox1->selectionModel()->selectedRows().isEmpty());
        pressDelete(w.ListBox1, modifiers);
        EXPECT_EQ(w.page().size(), before - 1);
    }
}

TEST(PageWindow, HeldDeleteRemovesOneLine)
{
    Started s;
    ui::TForm1& w = *s.form;
    selectLine(w, 2);
    QTest::keyPress(w.ListBox1, Qt::Key_Delete);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w.ListBox1, &release);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w.ListBox1, &press);
    }
    QTest::keyRelease(w.ListBox1, Qt::Key_Delete);
    EXPECT_EQ(w.page().size(), 11u);
}

TEST(PageWindow, HintFollowsTheUsersSelectionOnly)
{
    Started s;
    ui::TForm1& w = *s.form;
    EXPECT_TRUE(w.listHint().empty());
    selectLine(w, 1);
    EXPECT_EQ(w.listHint(), kFreshHead[1]);
    QTest::keyClick(w.ListBox1, Qt::Key_Down);
    EXPECT_EQ(w.listHint(), kFreshHead[2]);
    pressDelete(w.ListBox1);
    EXPECT_EQ(w.listHint(), kFreshHead[2]);
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_EQ(w.listHint(), kFreshHead[2]);
}

TEST(PageWindow, HeadIsAppendedOnceAlsoAfterDialogsAndReactivation)
{
    Started s;
    ui::TForm1& w = *s.form;
    w.M2->trigger();
    w.P3->trigger();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(s.pageLines(), kFreshHead);
}

TEST(PageWindow, ShowsLongAndBrokenLinesOnOneRowAndKeepsTheirBytes)
{
    Started s;
    ui::TForm1& w = *s.form;
    const std::string big(1 << 20, 'x');
    w.page().add(big);
    w.page().add("a\r\nb");
    const auto* model = w.ListBox1->model();
    const QString shownBig = model->data(model->index(12, 0)).toString();
    EXPECT_LT(shownBig.size(), 2000);
    EXPECT_EQ(model->data(model->index(13, 0)).toString(), QString::fromUtf8("a\u240D\u240Ab"));
    EXPECT_EQ(s.pageLines()[12], big);
    EXPECT_EQ(s.pageLines()[13], "a\r\nb");
}

TEST(PageView, BatchedRowsAlwaysShowAPrefixOfThePageInOrder)
{
    core::LineList page;
    page.addAll({"a", "b"});
    ui::LineListModel model(page);
    QListView view;
    view.setModel(&model);
    model.setBatching(true);
    page.add("c");
    page.add("d");
    EXPECT_EQ(model.rowCount(), 2);  // not yet told
    page.replace(3, "D");            // beyond what is shown: no signal for it
    page.remove(0);                  // any other change shows the batch first
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("D"));
    page.add("e");
    model.setBatching(false);        // the end of the command shows the rest
    ASSERT_EQ(model.rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(model.data(model.index(row, 0), Qt::DisplayRole).toString(),
                  QString::fromStdString(page.lines()[static_cast<std::size_t>(row)]));
    page.clear();
    EXPECT_EQ(model.rowCount(), 0);
}
