/*
 * Exercises the main window's page list through simulated clicks and keys, and the page model on
 * its own. Each window test builds a Started fixture whose scripted dialogs answer save prompts
 * from saveAnswers and record requests and errors; pageLines returns the page's stored lines.
 * Finish appends a tail to the page, rewrites the BODY slot at index 9 and the heading slot at
 * index 10, and only then asks where to save. Other tests cover Delete handling, tooltips, the
 * selection hint and the model's batched row reporting.
 */
#include "ui_support.h"

#include "core/page/link_line.h"
#include "ui/page_model.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTextDocumentFragment>

using namespace ondrilo;
using test::qs;
using test::readFile;
using test::Started;

namespace {

// Every line, including the last, gets a CRLF ending, so {"a","b"} gives "a\r\nb\r\n" and an empty
// vector gives an empty string.
std::string crlf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

// Twelve lines the page holds right after start; index 9 is the BODY line and index 10 the empty
// H2 that finish rewrites.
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
// Three lines each finish appends, so one finish on a fresh page gives 12 + 3 = 15 lines.
const std::vector<std::string> kTail = {
    "</UL>",
    "<HR><FONT SIZE=-2 FACE=\"Arial, Helvetica\">Index created with <A "
    "HREF=\"https://www.velkaro.example/ondrilo/\">Ondrilo</A> version 1.41.</FONT>",
    "</BODY></HTML>",
};

// a is taken by value, so the caller's vector stays untouched and join can be nested.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Press and release are sent separately because the page list acts on the release, not the press.
void pressDelete(QWidget* list, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyPress(list, Qt::Key_Delete, modifiers);
    QTest::keyRelease(list, Qt::Key_Delete, modifiers);
}

// Scrolling first keeps the row's rectangle inside the viewport, so the click lands on it and
// counts as a user selection.
void selectLine(ui::MainWindow& w, int row)
{
    w.controls().pageView->setFocus();
    const QModelIndex index = w.controls().pageView->model()->index(row, 0);
    w.controls().pageView->scrollTo(index);
    QTest::mouseClick(w.controls().pageView->viewport(), Qt::LeftButton, {},
                      w.controls().pageView->visualRect(index).center());
}

}  // namespace

TEST(PageWindow, FreshStartAndSaveGivesFifteenLinesEachEndedByCrLf)
{
    test::TempTree out;
    Started s;
    ui::MainWindow& w = *s.form;
    EXPECT_EQ(s.pageLines(), kFreshHead);
    s.dialogs.saveAnswers.push_back(qs(out.path("index.html")));
    QTest::mouseClick(w.controls().finishAndSaveButton, Qt::LeftButton);
    // The file must hold exactly the head plus the tail, fifteen CRLF-ended lines.
    EXPECT_EQ(readFile(out.path("index.html")), crlf(join(kFreshHead, kTail)));
    EXPECT_EQ(w.statusText(), QStringLiteral("File saved."));
    ASSERT_EQ(s.dialogs.saveRequests.size(), 1u);
    const ui::FileRequest& request = s.dialogs.saveRequests[0];
    EXPECT_EQ(request.title, QStringLiteral("Ondrilo - Save Index"));
    // With no earlier save, the proposal is the current directory's prefix followed by index.html.
    EXPECT_EQ(request.proposedPath, qs(ondrilo::core::directoryPrefix(w.directoryPane().directory()) + "index.html"));
    EXPECT_EQ(request.filters, (QStringList{QStringLiteral("HTML (*.html)"), QStringLiteral("Text (*.txt)")}));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("html"));

    // The next finish offers the file last chosen and saves both tails.
    s.dialogs.saveAnswers.push_back(qs(out.path("index.html")));
    // The page already ends with one tail, so this finish appends a second: 12 + 3 + 3 = 18 lines.
    QTest::mouseClick(w.controls().finishAndSaveButton, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.saveRequests[1].proposedPath, qs(out.path("index.html")));
    EXPECT_EQ(readFile(out.path("index.html")), crlf(join(join(kFreshHead, kTail), kTail)));
}

TEST(PageWindow, FinishRewritesTheSlotsByPosition)
{
    struct Case {
        const char* name;
        int keepLines;  // cut the page down to this many lines first (0: keep)
        bool deleteFirstLine;
        bool background;
        const char* picture;
        const char* heading;
        // Pairs of page index and expected text; only the listed indexes are checked.
        std::vector<std::pair<int, std::string>> expectedLines;
        const char* error;  // nullptr: saved
        // Page size after finish, whether or not the save happened.
        std::size_t linesAfter;
    };
    const Case cases[] = {
        {"background",
         0,
         false,
         true,
         "back.gif",
         "",
         {{9, "<BODY BACKGROUND=\"back.gif\">"}, {2, "<STYLE>"}},
         nullptr,
         15},
        {"empty background", 0, false, true, "", "", {{9, "<BODY BACKGROUND=\"\">"}}, nullptr, 15},
        {"heading",
         0,
         false,
         false,
         "",
         "My files",
         {{10, "<H2>My files</H2>"}, {9, "<BODY BGCOLOR=\"#C0C0C0\">"}},
         nullptr,
         15},
        {"blank heading counts", 0, false, false, "", " ", {{10, "<H2> </H2>"}}, nullptr, 15},
        {"line 0 deleted",
         0,
         true,
         true,
         "b.gif",
         "New",
         {{9, "<BODY BACKGROUND=\"b.gif\">"}, {10, "<H2>New</H2>"}, {8, "<BODY BGCOLOR=\"#C0C0C0\">"}},
         nullptr,
         14},
        {"six lines", 6, false, true, "b.gif", "New", {{6, "</UL>"}}, "List index out of bounds (9)", 9},
        {"seven lines",
         7,
         false,
         true,
         "b.gif",
         "New",
         {{9, "<BODY BACKGROUND=\"b.gif\">"}},
         "List index out of bounds (10)",
         10},
    };
    for (const Case& c : cases) {
        test::TempTree out;
        Started s;
        ui::MainWindow& w = *s.form;
        if (c.deleteFirstLine)
            w.page().remove(0);
        // Lines are removed from the end until keepLines remain; 0 skips the loop.
        while (c.keepLines > 0 && static_cast<int>(w.page().size()) > c.keepLines)
            w.page().remove(static_cast<long long>(w.page().size()) - 1);
        w.controls().backgroundBox->setChecked(c.background);
        w.controls().backgroundEdit->setText(QString::fromUtf8(c.picture));
        w.controls().headingEdit->setText(QString::fromUtf8(c.heading));
        s.dialogs.saveAnswers.push_back(qs(out.path("p.html")));
        QTest::mouseClick(w.controls().finishAndSaveButton, Qt::LeftButton);
        const auto lines = s.pageLines();
        EXPECT_EQ(lines.size(), c.linesAfter) << c.name;
        for (const auto& [index, text] : c.expectedLines) {
            // Guards the indexing below when a case leaves fewer lines than it names.
            ASSERT_LT(static_cast<std::size_t>(index), lines.size()) << c.name;
            EXPECT_EQ(lines[static_cast<std::size_t>(index)], text) << c.name;
        }
        if (c.error) {
            EXPECT_EQ(s.dialogs.errors, QStringList{QString::fromUtf8(c.error)}) << c.name;
            EXPECT_TRUE(s.dialogs.saveRequests.empty()) << c.name;
        } else {
            EXPECT_TRUE(s.dialogs.errors.isEmpty()) << c.name;
            // The saved file is the page exactly as it stands after finish, each line CRLF-ended.
            EXPECT_EQ(readFile(out.path("p.html")), crlf(lines)) << c.name;
        }
    }
}

TEST(PageWindow, HeadingTypedAfterStartReachesTheFinishAndAClearedOneLeavesTheEarlier)
{
    test::TempTree out;
    Started s;
    ui::MainWindow& w = *s.form;
    QTest::keyClicks(w.controls().headingEdit, QStringLiteral("Moje datoteke "));
    // The non-ASCII character is inserted directly; the page must hold its UTF-8 bytes.
    w.controls().headingEdit->insert(QString::fromUtf8("č"));
    // No save answer is queued, so the dialog is cancelled, yet the heading slot is already
    // rewritten and the tail appended.
    QTest::mouseClick(w.controls().finishAndSaveButton, Qt::LeftButton);  // cancelled
    EXPECT_EQ(s.pageLines()[10], "<H2>Moje datoteke \xC4\x8D</H2>");
    EXPECT_EQ(s.pageLines().size(), 15u);
    w.controls().headingEdit->clear();
    s.dialogs.saveAnswers.push_back(qs(out.path("p.html")));
    QTest::mouseClick(w.controls().finishAndSaveButton, Qt::LeftButton);
    // An empty heading edit leaves the earlier H2 in place, while the second finish still adds
    // another tail for 18 lines.
    EXPECT_EQ(s.pageLines()[10], "<H2>Moje datoteke \xC4\x8D</H2>");
    EXPECT_EQ(s.pageLines().size(), 18u);
}

TEST(PageWindow, SaveThatCannotCreateTheFileChangesNeitherStatusNorPage)
{
    test::TempTree out;
    Started s;
    ui::MainWindow& w = *s.form;
    // The parent directory does not exist, so creating the file fails after the dialog answered.
    const std::string path = out.path("missing/p.html");
    s.dialogs.saveAnswers.push_back(qs(path));
    QTest::mouseClick(w.controls().finishAndSaveButton, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.errors, QStringList{qs("Cannot create file " + path + ".")});
    EXPECT_TRUE(w.statusText().isEmpty());
    // The tail is still appended as on any finish: 12 + 3 = 15.
    EXPECT_EQ(s.pageLines().size(), 15u);
}

TEST(PageWindow, ClearStartsANewPageWithTheCurrentHeadingAndEmptiesTheQueue)
{
    Started s;
    ui::MainWindow& w = *s.form;
    w.page().add("extra");
    w.queue().add("/somewhere");
    w.controls().headingEdit->setText(QStringLiteral("H"));
    QTest::mouseClick(w.controls().clearButton, Qt::LeftButton);
    auto expected = kFreshHead;
    // Clear rebuilds the fresh head, but the H2 slot takes the heading edit's current text.
    expected[10] = "<H2>H</H2>";
    EXPECT_EQ(s.pageLines(), expected);
    EXPECT_TRUE(w.queue().empty());
    EXPECT_EQ(w.statusText(), QStringLiteral("List cleared."));
}

TEST(PageWindow, DeleteRemovesTheSelectedLineWhateverModifiersAreHeld)
{
    Started s;
    ui::MainWindow& w = *s.form;
    // Each pass deletes row 3 of the page as the previous pass left it.
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                                  Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        const std::string victim = s.pageLines()[3];
        const std::size_t before = w.page().size();
        selectLine(w, 3);
        pressDelete(w.controls().pageView, modifiers);
        EXPECT_EQ(w.page().size(), before - 1);
        EXPECT_NE(s.pageLines()[3], victim);
        // Nothing is selected afterwards: a second Delete removes nothing.
        EXPECT_TRUE(w.controls().pageView->selectionModel()->selectedRows().isEmpty());
        // With the selection cleared, this Delete must leave the size unchanged.
        pressDelete(w.controls().pageView, modifiers);
        EXPECT_EQ(w.page().size(), before - 1);
    }
}

TEST(PageWindow, HeldDeleteRemovesOneLineWhenItIsReleased)
{
    Started s;
    ui::MainWindow& w = *s.form;
    selectLine(w, 2);
    QTest::keyPress(w.controls().pageView, Qt::Key_Delete);
    // A held key repeats its press and its release: nothing goes yet.
    for (int i = 0; i < 3; ++i) {
        // The final argument marks the event as auto-repeat, which the list must ignore.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w.controls().pageView, &release);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w.controls().pageView, &press);
    }
    // Three repeated release and press pairs removed nothing from the twelve lines.
    EXPECT_EQ(w.page().size(), 12u);
    QTest::keyRelease(w.controls().pageView, Qt::Key_Delete);
    // Only the real release deletes, and only once.
    EXPECT_EQ(w.page().size(), 11u);
}

TEST(PageWindow, EveryKeyReleaseInThePageListIsHandledOnce)
{
    Started s;
    ui::MainWindow& w = *s.form;
    // Three clicks must yield exactly three signals, so no release is reported twice.
    QSignalSpy releases(w.controls().pageView, &ui::PageView::keyReleased);
    w.controls().pageView->setFocus();
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_A, Qt::Key_Down})
        QTest::keyClick(w.controls().pageView, key);
    EXPECT_EQ(releases.count(), 3);
}

TEST(PageWindow, TooltipOfALineWithoutBlanksIsWrappedToTheScreen)
{
    Started s;
    ui::MainWindow& w = *s.form;
    // Six thousand characters with no blank force breaks inside the word; the part after the bar
    // must be dropped.
    w.page().add("<LI><A HREF=\"file:///" + std::string(6000, 'x') + "\">t</A></LI>|after the bar");
    selectLine(w, 12);
    QWidget* viewport = w.controls().pageView->viewport();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &help);
    QWidget* tip = nullptr;
    // The tooltip label is found among the top-level widgets by its class name and visibility.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qstrcmp(top->metaObject()->className(), "QTipLabel") == 0 && top->isVisible())
            tip = top;
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_LE(tip->width(), w.screen()->availableGeometry().width());
    // A height above three font lines shows the text was wrapped, not kept on one row.
    EXPECT_GT(tip->height(), 3 * tip->fontMetrics().height());  // several lines

    // Broken anywhere in the word where it must, and nothing is lost but
    // what follows the first "|".
    const QFont font = tip->font();
    const QString text = ui::tooltipText(*w.pageHint(), font, 300);
    QString joined;
    // The wrapper before the first ">" and the last four characters are dropped, then the body is
    // split at each "<br>".
    for (const QString& line : text.mid(text.indexOf(QChar(u'>')) + 1).chopped(4).split(QStringLiteral("<br>"))) {
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(QTextDocumentFragment::fromHtml(line).toPlainText().trimmed()),
                  300);
        joined += line;
    }
    // The rejoined text is the escaped line cut short and closed by an ellipsis, with nothing from
    // after the bar.
    EXPECT_EQ(joined,
              QString::fromStdString("&lt;LI&gt;&lt;A HREF=&quot;file:///" + std::string(3979, 'x')) + QChar(0x2026));
}

TEST(PageWindow, HintFollowsTheUsersSelectionOnly)
{
    Started s;
    ui::MainWindow& w = *s.form;
    // Before any user selection there is no hint.
    EXPECT_FALSE(w.pageHint());
    selectLine(w, 1);
    EXPECT_EQ(w.pageHint(), kFreshHead[1]);
    QTest::keyClick(w.controls().pageView, Qt::Key_Down);
    EXPECT_EQ(w.pageHint(), kFreshHead[2]);
    // Deleting the selected line and clearing the page keep the last hint, since neither is a user
    // selection.
    pressDelete(w.controls().pageView);
    EXPECT_EQ(w.pageHint(), kFreshHead[2]);
    QTest::mouseClick(w.controls().clearButton, Qt::LeftButton);
    EXPECT_EQ(w.pageHint(), kFreshHead[2]);
}

TEST(PageWindow, HeadIsAppendedOnceAlsoAfterDialogsAndReactivation)
{
    Started s;
    ui::MainWindow& w = *s.form;
    // Opening the about and help dialogs and then switching windows away and back must not append
    // the head again.
    w.controls().aboutAction->trigger();
    w.controls().helpAction->trigger();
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
    ui::MainWindow& w = *s.form;
    const std::string big(1 << 20, 'x');
    w.page().add(big);
    w.page().add("a\r\nb");
    const auto* model = w.controls().pageView->model();
    const QString shownBig = model->data(model->index(12, 0)).toString();
    // A 1 MiB line is shown truncated to under 2000 characters.
    EXPECT_LT(shownBig.size(), 2000);
    // CR and LF are shown as the control pictures U+240D and U+240A, keeping the row on one line.
    EXPECT_EQ(model->data(model->index(13, 0)).toString(), QString::fromUtf8("a\u240D\u240Ab"));
    // Display changes never touch the stored bytes.
    EXPECT_EQ(s.pageLines()[12], big);
    EXPECT_EQ(s.pageLines()[13], "a\r\nb");
}

TEST(PageView, BatchedRowsAlwaysShowAPrefixOfThePageInOrder)
{
    core::LineList page;
    page.addAll({"a", "b"});
    ui::PageModel model(page);
    QListView view;
    view.setModel(&model);
    // While batching, appended lines are held back from the view until something flushes them.
    model.setBatching(true);
    page.add("c");
    page.add("d");
    EXPECT_EQ(model.rowCount(), 2);  // not yet told
    // Page is a,b,c,D; row 3 is not yet shown, so the model reports nothing for it.
    page.replace(3, "D");            // beyond what is shown: no signal for it
    // Removing row 0 first reveals c and D, then removes a, leaving b,c,D as three rows.
    page.remove(0);                  // any other change shows the batch first
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("D"));
    page.add("e");
    // Turning batching off reveals the held "e", giving four rows that match the page in order.
    model.setBatching(false);  // the end of the command shows the rest
    ASSERT_EQ(model.rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(model.data(model.index(row, 0), Qt::DisplayRole).toString(),
                  QString::fromStdString(page.lines()[static_cast<std::size_t>(row)]));
    page.clear();
    EXPECT_EQ(model.rowCount(), 0);
}
