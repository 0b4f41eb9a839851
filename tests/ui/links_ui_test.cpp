/*
 * Drives the main window's Add links command end to end over real directory trees and checks the
 * page lines it writes, for one directory and for a sweep of subdirectories. Most sweep tests act
 * in the middle of a running sweep: a zero timer, or atEventsPoint, fires at the events points the
 * sweep lets run and presses buttons, keys or menu actions there. Nested Clear, Finish and save,
 * close, stop, second presses and browsing are then checked against what the sweep writes. The
 * page is read through pageBody, the lines after its head, and through sectionsOf, which keeps one
 * <BR><BR>path:<BR> line for each swept directory.
 */
#include "text/left_out_notice.h"
#include "ui_support.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace ondrilo;
using test::qs;
using test::readFile;
using test::Started;

namespace {

using Lines = std::vector<std::string>;

// D{X{X1, X2}, Y{Y1}}: every directory holds a page and a note.
std::string makeTree(const test::TempTree& t)
{
    // Six directories with two files each, so a full sweep writes six section lines and twelve
    // link lines, the 18 the tests below count. Returns D's path.
    for (const char* d : {"D", "D/X", "D/X/X1", "D/X/X2", "D/Y", "D/Y/Y1"}) {
        t.file(std::string(d) + "/page.htm", "<title>P</title>");
        t.file(std::string(d) + "/note.txt", "plain");
    }
    return t.path("D");
}

// The tree, and a started window standing in its top directory with
// "Include subdirectories" ticked.
struct ReadyToSweep {
    // Members are built in declaration order: t first, then d, which calls makeTree on t, and the
    // window last, so the tree exists before the pane is set in it.
    test::TempTree t;
    std::string d = makeTree(t);
    Started s;
    ui::MainWindow& w = *s.form;
    ReadyToSweep()
    {
        // Sets only the directory and the box; each test presses Add links itself, often after
        // arranging an action at an events point.
        w.directoryPane().setDirectory(d);
        w.controls().subdirectoriesBox->setChecked(true);
    }
};

Lines sectionsOf(const Lines& lines)
{
    Lines out;
    for (const auto& l : lines) {
        // Keeps only the section headings; rfind from position 0 tests whether the line starts
        // with <BR><BR>.
        if (l.rfind("<BR><BR>", 0) == 0)
            out.push_back(l);
    }
    return out;
}

// Runs `action` once, at the first point where pending events are let run
// and `when` holds.
void atEventsPoint(QObject* context, std::function<bool()> when, std::function<void()> action)
{
    // A zero interval fires at every pass of the event loop, which inside a sweep means each
    // events point. Parented to context, the timer dies with it if the action never runs. It is
    // stopped before the action so that a nested event loop inside the action cannot fire it
    // again, and deleteLater lets it finish the slot it is in.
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
    ui::MainWindow& w = *s.form;
    w.directoryPane().setDirectory(t.path("web"));
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    // Titles become the link text, and a file with no title uses its name. A space is written as
    // %20 in the HREF but kept in the text. The order a, b c, Z does not follow byte value, where
    // Z would come first.
    EXPECT_EQ(s.pageBody(), (Lines{"<LI><A HREF=\"a.htm\">Home</A></LI>", "<LI><A HREF=\"b%20c.txt\">b c.txt</A></LI>",
                                   "<LI><A HREF=\"Z.htm\">Zed</A></LI>"}));
    EXPECT_EQ(w.statusText(), QStringLiteral("Links added."));

    w.controls().fullPathBox->setChecked(true);
    w.controls().ignoreTitlesBox->setChecked(true);
    QTest::mouseClick(w.controls().clearButton, Qt::LeftButton);
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    const std::string prefix = "<LI><A HREF=\"file://" + t.path("web") + "/";
    EXPECT_EQ(s.pageBody(), (Lines{prefix + "a.htm\">a.htm</A></LI>", prefix + "b%20c.txt\">b c.txt</A></LI>",
                                   prefix + "Z.htm\">Z.htm</A></LI>"}));
}

TEST(LinksWindow, FileDeletedAfterTheListingStopsWithFileNotFound)
{
    test::TempTree t;
    t.file("web/a.htm");
    t.file("web/b.htm");
    t.file("web/c.htm");
    Started s;
    ui::MainWindow& w = *s.form;
    w.directoryPane().setDirectory(t.path("web"));
    // b.htm is removed after the pane has its listing. a's link is written, the run stops at b
    // with one error, and the status keeps its in-progress text instead of "Links added.".
    std::filesystem::remove(t.path("web/b.htm"));
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    EXPECT_EQ(s.dialogs.errors, QStringList{QStringLiteral("File not found.")});
    EXPECT_EQ(s.pageBody(), Lines{"<LI><A HREF=\"a.htm\">a.htm</A></LI>"});
    EXPECT_EQ(w.statusText(), QStringLiteral("Adding links"));
}

TEST(SweepWindow, SweepsTheTreeAndLeavesFullPathTickedAndTheQueueEmpty)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    const Lines expected = {"<BR><BR>" + d + ":<BR>",      "<BR><BR>" + d + "/X:<BR>", "<BR><BR>" + d + "/X/X1:<BR>",
                            "<BR><BR>" + d + "/X/X2:<BR>", "<BR><BR>" + d + "/Y:<BR>", "<BR><BR>" + d + "/Y/Y1:<BR>"};
    // Sections come parent before children, depth first. The sweep ticks full path and leaves it
    // ticked, and afterwards the pane stands in the last directory swept.
    EXPECT_EQ(sectionsOf(s.pageBody()), expected);
    EXPECT_EQ(s.pageBody().size(), 18u);
    EXPECT_TRUE(w.controls().fullPathBox->isChecked());
    EXPECT_TRUE(w.queue().empty());
    EXPECT_EQ(w.directoryPane().directory(), d + "/Y/Y1");
}

TEST(SweepWindow, UnderAnOpenFileLimitOf64ThePageIsTheOneAnUnlimitedSweepWrites)
{
    // 1,500 folders below 50, far more than the window may hold open.
    test::TempTree t;
    for (int d = 0; d < 1500; ++d)
        t.file("r/g" + std::to_string(d / 30) + "/d" + std::to_string(d) + "/p.htm", "<TITLE>p</TITLE>");
    Started s;
    ui::MainWindow& w = *s.form;
    w.controls().subdirectoriesBox->setChecked(true);
    // Clearing first makes both runs start from the same head, so their bodies compare line for
    // line.
    const auto sweep = [&] {
        w.clearPage();
        w.directoryPane().setDirectory(t.path("r"));
        QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
        return s.pageBody();
    };
    const Lines whole = sweep();
    ASSERT_EQ(sectionsOf(whole).size(), 1500u);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // The soft limit drops to 64 while the hard limit is kept, so the old limit can be set back
    // afterwards. The equal pages and empty message lists show that the low limit changes nothing
    // the user sees.
    const rlimit low{64, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const Lines cut = sweep();
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(cut, whole);
    EXPECT_TRUE(s.dialogs.plainMessages.isEmpty()) << qPrintable(s.dialogs.plainMessages.join(u'\n').left(300));
    EXPECT_TRUE(s.dialogs.errors.isEmpty());
}

TEST(SweepWindow, NestedClearEndsTheSweepAtItsNextQueueAccess)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    // Clear runs nested at the sweep's first events point. The sweep's next queue access then
    // fails with the one error, the page is back to its 12-line head, and the queue is empty.
    QTimer::singleShot(0, &w, [&] { QTest::mouseClick(w.controls().clearButton, Qt::LeftButton); });
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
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
    // Finish and save, pressed at the first events point, closes the page with its tail and saves
    // it. The sweep then appends all six sections after that tail. The file holds the 15 lines the
    // page had when it was saved: the 12-line head plus three tail lines.
    QTimer::singleShot(0, &w, [&] { QTest::mouseClick(w.controls().finishAndSaveButton, Qt::LeftButton); });
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    const Lines lines = s.pageBody();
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
    // only.gif lies in D/X/X1. After D's section, full path is unticked and the filter is set to
    // GIF pictures. From then on only X1 has a match, so only D and D/X/X1 get sections, D's links
    // stay full paths, and the last link is relative.
    t.file("D/X/X1/only.gif");
    // After the first section: untick "Use full path" and show only GIF pictures.
    atEventsPoint(
        &w, [&] { return w.page().size() > 12; },
        [&] {
            w.controls().fullPathBox->setChecked(false);
            w.controls().filterBox->setCurrentIndex(3);
            // setCurrentIndex does not emit activated, which Qt emits only on user interaction, so
            // it is emitted here by hand.
            emit w.controls().filterBox->activated(3);
        });
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    const Lines lines = s.pageBody();
    EXPECT_EQ(sectionsOf(lines), (Lines{"<BR><BR>" + d + ":<BR>", "<BR><BR>" + d + "/X/X1:<BR>"}));
    EXPECT_EQ(lines.back(), "<LI><A HREF=\"only.gif\">only.gif</A></LI>");
    EXPECT_EQ(lines[1].rfind("<LI><A HREF=\"file://", 0), 0u);
}

TEST(SweepWindow, CloseDuringTheSweepStoresTheSweptDirectoryAndEndsTheEventLoopAtOnce)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    // As the program runs: the press comes from the event loop, and the
    // close after the first directory's section.
    atEventsPoint(
        &w, [&] { return w.page().size() > 12; }, [&] { w.close(); });
    // The press is queued so the sweep runs inside QApplication::exec, as it does when a user
    // clicks. The 60 s timer quits the loop only if close did not end it, and clears
    // loopEndedByItself when it does.
    QTimer::singleShot(0, &w, [&] { QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton); });
    bool loopEndedByItself = true;
    QTimer::singleShot(60000, &w, [&] {
        loopEndedByItself = false;
        QApplication::quit();
    });
    QApplication::exec();
    EXPECT_TRUE(loopEndedByItself);
    EXPECT_FALSE(w.isVisible());
    // The sweep ended at its next check: one directory of six written.
    EXPECT_EQ(sectionsOf(s.pageBody()), Lines{"<BR><BR>" + d + ":<BR>"});
    // The stored directory is D, the one being swept, in the @String(...\0) form of the settings
    // file.
    EXPECT_TRUE(s.settings.read().find("direktorij=@String(" + d + "\\0)") != std::string::npos) << s.settings.read();
    EXPECT_TRUE(s.dialogs.plainMessages.isEmpty());
}

TEST(SweepWindow, EscAndTheStopCommandEndTheSweepAfterTheDirectoryInHand)
{
    // Runs twice, once with Esc in the heading field and once with the stop action. The stop lands
    // after D's section: the directory in hand is finished (its section and two links, three
    // lines), nothing after it is written, and the status counts 1 of 6 directories and 2 links.
    for (const bool byKey : {true, false}) {
        ReadyToSweep r;
        auto& [t, d, s, w] = r;
        const ui::Controls& c = w.controls();
        EXPECT_FALSE(c.stopAction->isEnabled());
        bool enabledDuring = false;
        bool progressShown = false;
        atEventsPoint(
            &w, [&] { return w.page().size() > 12; },
            [&] {
                enabledDuring = c.stopAction->isEnabled();
                progressShown = c.progressPanel->isVisible();
                if (byKey)
                    QTest::keyClick(c.headingEdit, Qt::Key_Escape);
                else
                    c.stopAction->trigger();
            });
        QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
        EXPECT_TRUE(enabledDuring) << byKey;
        EXPECT_TRUE(progressShown) << byKey;
        EXPECT_EQ(sectionsOf(s.pageBody()), Lines{"<BR><BR>" + d + ":<BR>"}) << byKey;
        EXPECT_EQ(s.pageBody().size(), 3u) << "whole lines of the directory in hand";
        EXPECT_TRUE(w.queue().empty());
        EXPECT_TRUE(c.fullPathBox->isChecked());
        EXPECT_EQ(w.statusText(), QStringLiteral("Sweep stopped at directory 1 of 6 (2 links)."));
        EXPECT_FALSE(c.stopAction->isEnabled());
        EXPECT_FALSE(c.progressPanel->isVisible());
        EXPECT_TRUE(s.dialogs.plainMessages.isEmpty());
        EXPECT_TRUE(s.dialogs.errors.isEmpty());
        // The next sweep starts afresh, and so does one directory.
        w.clearPage();
        w.directoryPane().setDirectory(d);
        QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
        EXPECT_EQ(sectionsOf(s.pageBody()).size(), 6u);
        // An Esc armed for this sweep must not reach the one-directory run that follows: with
        // subdirectories unticked, D still gets both of its files.
        atEventsPoint(
            &w, [&] { return w.page().size() > 12; }, [&] { QTest::keyClick(c.headingEdit, Qt::Key_Escape); });
        w.clearPage();
        QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
        c.subdirectoriesBox->setChecked(false);
        w.clearPage();
        w.directoryPane().setDirectory(d);
        QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
        EXPECT_EQ(s.pageBody().size(), 2u) << "both files of the one directory";
    }
}

TEST(SweepWindow, AStopSaysWhereTheCommandCameTo)
{
    // A stop in the first pass says so; the stop of one folder, which
    // only a wait for a reader allows, is the FUSE test's below.
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    atEventsPoint(
        &w, [] { return true; }, [&] { QTest::keyClick(w.controls().headingEdit, Qt::Key_Escape); });
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    EXPECT_EQ(w.statusText(), QStringLiteral("Sweep stopped while finding directories (0 found)."));
    EXPECT_TRUE(s.pageBody().empty());
}

TEST(SweepWindow, EscStopsAFolderWhoseFileNeverAnswers)
{
    // A FUSE folder whose first file never answers a read, and a local
    // folder whose first file is a link to it: the window reads nothing of
    // either itself, waits for the reader a slice at a time, and Esc
    // between the slices stops the command.
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no /dev/fuse here to mount a file system of the test's own";
    if (std::system("/usr/bin/python3 -c 'import fusepy' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-fusepy is not installed";
    struct Case {
        const char* name;
        bool throughALink;
        bool oneCpu;  // the ring's way, where the kernel gives one
        bool html5;
    };
    for (const Case& c : {Case{"a FUSE folder", false, false, false}, Case{"a link into FUSE", true, false, false},
                          Case{"a link into FUSE, on one CPU", true, true, false},
                          Case{"a FUSE folder's html5 page, on one CPU", false, true, true}}) {
        SCOPED_TRACE(c.name);
        // The window chooses its way from the CPUs it may use as it starts.
        std::optional<test::OnOneCpu> one;
        if (c.oneCpu)
            one.emplace();
        test::TempTree t;
        const std::string mount = t.dir("mnt"), markers = t.dir("markers"), local = t.dir("local");
        // The server mounts at mount and serves 0never.htm. It signals through files in markers,
        // which the test reads as mounted and asked.
        const pid_t server = test::startProgram(
            {"/usr/bin/python3", ONDRILO_TESTS_SOURCE "/cli/never_answers_fs.py", mount, markers, "0never.htm"});
        ASSERT_GT(server, 0);
        const auto marked = [&](const char* name) { return std::filesystem::exists(markers + "/" + name); };
        // If no mounted marker appears in time, the server is killed and reaped before skipping,
        // so no process is left behind.
        if (!test::markedWithin(markers, "mounted")) {
            ::kill(server, SIGKILL);
            test::waitForProgram(server);
            GTEST_SKIP() << "this machine would not mount the test's file system";
        }
        t.file("local/b.htm", "<TITLE>b</TITLE>");
        // local holds an ordinary file and a link to the FUSE file, named to sort before b.htm.
        std::filesystem::create_symlink(mount + "/0never.htm", local + "/0link.htm");
        // Should the window read the file itself and hang, the server goes
        // after a minute: the read fails, and so does the test, at once.
        std::promise<void> done;
        // Unless done is set within a minute, the watchdog kills the server so a hung read fails.
        // The future is moved into the lambda, so the thread owns it.
        std::thread watchdog([server, ended = done.get_future()] {
            if (ended.wait_for(std::chrono::minutes(1)) == std::future_status::timeout)
                ::kill(server, SIGKILL);
        });
        {
            Started s;
            ui::MainWindow& w = *s.form;
            // Clear follows the switch to html5, and head is counted only after it.
            if (c.html5) {
                w.controls().html5Action->trigger();
                QTest::mouseClick(w.controls().clearButton, Qt::LeftButton);
            }
            w.directoryPane().setDirectory(c.throughALink ? local : mount);
            // head is the line count before the sweep; the stopped read must add no line to it.
            const std::size_t head = s.pageLines().size();
            // Once a reader is in the file that never answers, the user
            // presses Esc at the window's next events point.
            atEventsPoint(
                &w, [&] { return marked("asked"); },
                [&] { QTest::keyClick(w.controls().headingEdit, Qt::Key_Escape); });
            QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
            EXPECT_TRUE(marked("asked"));
            EXPECT_EQ(s.pageLines().size(), head);
            EXPECT_EQ(w.statusText(), QStringLiteral("Sweep stopped at directory 1 of 1 (0 links)."));
            EXPECT_TRUE(s.dialogs.errors.isEmpty());
        }
        // done is set before join so that join does not wait out the minute. Only then is the
        // server killed and reaped and the mount detached.
        done.set_value();
        watchdog.join();
        ::kill(server, SIGKILL);
        test::waitForProgram(server);
        ::umount2(mount.c_str(), MNT_DETACH);
    }
}

TEST(SweepWindow, SecondPressDuringTheSweepStartsNothingAndSaysWhy)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    QString said;
    atEventsPoint(
        &w, [&] { return w.page().size() > 12; },
        [&] {
            // A double click and then a click, both during the sweep. Neither starts a second
            // walk: the status keeps the last refusal, and the sweep writes its 18 lines once.
            QTest::mouseDClick(w.controls().addLinksButton, Qt::LeftButton);
            QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
            said = w.statusText();
        });
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    EXPECT_EQ(said, QStringLiteral("A sweep is still running; Esc stops it."));
    EXPECT_EQ(sectionsOf(s.pageBody()).size(), 6u);
    EXPECT_EQ(s.pageBody().size(), 18u);
    EXPECT_TRUE(s.dialogs.errors.isEmpty());
    EXPECT_TRUE(s.dialogs.plainMessages.isEmpty());
}

TEST(SweepWindow, SecondPressInTheFirstPassOrAsTheSweepEndsWritesEachFolderOnce)
{
    // The moments a second press could start a second walk of the same
    // queue: an events point of the first pass, and the last events point,
    // after the last folder's links, as the sweep ends. By mouse and by
    // the Space key on the focused button, as a user presses it.
    struct Moment {
        const char* name;
        std::size_t pageLines;  // the page's lines when the press lands
    };
    // 12 is the head, so the press lands in the first pass. 12 + 18 is the head plus a full sweep,
    // so it lands at the last events point.
    for (const Moment moment : {Moment{"first pass", 12}, Moment{"as the sweep ends", 12 + 18}}) {
        ReadyToSweep r;
        auto& [t, d, s, w] = r;
        QPushButton* button = w.controls().addLinksButton;
        bool pressed = false;
        atEventsPoint(
            &w, [&] { return w.page().size() == moment.pageLines; },
            [&] {
                pressed = true;
                QTest::mouseClick(button, Qt::LeftButton);
                // Space on the focused button presses it as a keyboard user does, a second route
                // besides the mouse.
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Space);
            });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(pressed) << moment.name;
        EXPECT_EQ(sectionsOf(s.pageBody()).size(), 6u) << moment.name;
        EXPECT_EQ(s.pageBody().size(), 18u) << moment.name;
        EXPECT_TRUE(s.dialogs.errors.isEmpty()) << moment.name;
    }
}

TEST(SweepWindow, ProgressIsPaintedWhileOneBigDirectoryIsWritten)
{
    test::TempTree t;
    // One directory, big, with 300 files under D. Interval 0 lets the progress repaint at every
    // chance, and a paint is recorded only when its text changes.
    for (int i = 0; i < 300; ++i)
        t.file("D/big/f" + std::to_string(1000 + i) + ".htm", "<title>P</title>");
    Started s;
    ui::MainWindow& w = *s.form;
    w.directoryPane().setDirectory(t.path("D"));
    w.controls().subdirectoriesBox->setChecked(true);
    w.sweepProgress().setInterval(0);
    QLabel* panel = w.controls().progressPanel;
    QStringList painted;
    const std::unique_ptr<QObject> watcher = test::onEvent(panel, QEvent::Paint, [&] {
        if (painted.isEmpty() || painted.back() != panel->text())
            painted << panel->text();
    });
    // The language switched during the sweep: the panel follows at once.
    QTimer::singleShot(0, &w, [&] { w.controls().slovenianAction->trigger(); });
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    // The language switches at the first events point, so every later text is the Slovenian one.
    // 301 below is one paint as the big directory's turn comes plus one for each of its 300 files.
    EXPECT_TRUE(painted.contains(QStringLiteral("Iščem imenike: 2"))) << painted.first().toStdString();
    // Painted when the directory's turn came and with every file, though
    // no event runs inside one directory.
    EXPECT_EQ(painted.filter(QStringLiteral("2 od 2 imenikov")).size(), 301)
        << painted.join(QStringLiteral(" | ")).toStdString().substr(0, 400);
    // The count 150 appears in exactly one painted text, so each file count is painted once.
    EXPECT_EQ(painted.filter(QStringLiteral("2 od 2 imenikov, datotek: 150, ")).size(), 1);
    // The panel is hidden again once the sweep ends.
    EXPECT_FALSE(panel->isVisible());
}

TEST(SweepWindow, AScreenReaderHearsTheProgressAtMostAboutOnceASecond)
{
    // A screen reader says each new text of the progress, its name. The
    // sweep's clock moves a quarter of a second each time the progress
    // reads it, so the sweep of six directories takes some seconds by it,
    // however fast the machine.
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    qint64 now = 0;
    // Each read adds 250 ms, so four reads make one second of sweep time; heardAt keeps the
    // clock's value at each new text.
    w.sweepProgress().setClock([&now] { return now += 250; });
    QLabel* panel = w.controls().progressPanel;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(panel);
    QStringList heard;
    std::vector<qint64> heardAt;
    const std::unique_ptr<QObject> watcher = test::onEvent(panel, QEvent::Paint, [&] {
        // At every paint the accessible name must equal the text, since the name is what the
        // reader speaks.
        EXPECT_EQ(face->text(QAccessible::Name), panel->text());
        if (heard.isEmpty() || heard.back() != panel->text()) {
            heard << panel->text();
            heardAt.push_back(now);
        }
    });
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    ASSERT_GE(heard.size(), 2) << heard.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(heard.front(), QStringLiteral("Finding directories: 0"));
    // New texts lie at least 1000 ms apart on that clock.
    for (std::size_t i = 1; i < heardAt.size(); ++i)
        EXPECT_GE(heardAt[i] - heardAt[i - 1], 1000) << heard.join(QStringLiteral(" | ")).toStdString();
    EXPECT_GT(now, 3000) << "the sweep lasted some seconds by its clock";
}

TEST(SweepWindow, WhatTheSweepLeftOutIsToldAtItsEndAndTheWholeTreeOptionTakesItIn)
{
    // 50 folders of 50 folders with one file each: the bound keeps the
    // subdirectories of the last ten folders off the page.
    test::TempTree t;
    test::makeFiftyByFifty(t, "D");
    const std::string d = t.path("D");
    const auto links = [](const Started& s) {
        const Lines lines = s.pageLines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("<LI>", 0) == 0; });
    };
    {
        Started s;
        ui::MainWindow& w = *s.form;
        w.directoryPane().setDirectory(d);
        w.controls().subdirectoriesBox->setChecked(true);
        QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
        // 2000 is 40 folders of 50 subfolders with one file each; the ten folders past the limit
        // add no links.
        EXPECT_EQ(links(s), 2000);
        QStringList expected = {QStringLiteral("The sweep left some directories out."),
                                QStringLiteral("Directories past the limit of 2001 whose subdirectories are not on "
                                               "the page: 10"),
                                QString()};
        for (int i = 40; i < 50; ++i)
            expected << qs(d + "/d" + std::to_string(i));
        expected << QString()
                 << QStringLiteral("\"Sweep every subdirectory, with no limit\" in the menu takes in every "
                                   "directory.");
        // The message's lines are joined with \r into the one message the dialogs receive.
        EXPECT_EQ(s.dialogs.plainMessages, QStringList{expected.join(QChar(u'\r'))});
        // The option is remembered, after everything the window stored before.
        w.controls().wholeTreeAction->trigger();
        w.close();
        EXPECT_NE(s.settings.read().find("celoDrevo=@String(1\\0)"), std::string::npos) << s.settings.read();
    }
    {
        Started s("[General]\nprisoten=ja\nceloDrevo=@String(1\\0)\n");
        ui::MainWindow& w = *s.form;
        EXPECT_TRUE(w.controls().wholeTreeAction->isChecked());
        w.directoryPane().setDirectory(d);
        w.controls().subdirectoriesBox->setChecked(true);
        QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
        // All 50 × 50 = 2500 links, with the option read from the settings, and nothing left out
        // to tell.
        EXPECT_EQ(links(s), 2500);
        EXPECT_TRUE(s.dialogs.plainMessages.isEmpty());
    }
}

TEST(LeftOutNotice, CountsEachKindAndGivesTheFirstPathsWithTheSystemsReasons)
{
    // The pieces the window's message and the command line's lines are
    // made of, written out: counts, then the paths, then how many more.
    using Kind = text::LeftOutNotice::Kind;
    // Turns a notice into flat lines: counts, then paths with their reason where there is one,
    // then morePaths, so each case compares against one list.
    const auto written = [](const text::LeftOutNotice& notice) {
        const auto name = [](Kind kind) {
            return kind == Kind::PastTheBound ? "past" : kind == Kind::CannotBeEntered ? "closed" : "gone";
        };
        Lines out;
        for (const auto& [kind, count] : notice.counts)
            out.push_back(std::string(name(kind)) + " " + std::to_string(count));
        for (const auto& [kind, path, reason] : notice.paths)
            out.push_back(std::string(name(kind)) + " " + path + (reason.empty() ? "" : ": " + reason));
        out.push_back("more " + std::to_string(notice.morePaths));
        return out;
    };
    // all has one or two paths of each kind, with reasons for the vanished ones; closed has 12
    // unenterable paths, to test the cut at the first ten.
    core::LeftOut all;
    all.unexpanded = {"/t/a", "/t/b"};
    all.unenterable = {"/t/c"};
    all.vanished = {"/t/d", "/t/e"};
    all.vanishedReasons = {"File not found", "Invalid filename"};
    core::LeftOut closed;
    for (int i = 0; i < 12; ++i)
        closed.unenterable.push_back("/t/" + std::to_string(i));
    const struct {
        const core::LeftOut& leftOut;
        std::size_t first;
        Lines pieces;
    } cases[] = {
        {core::LeftOut{}, 10, {"more 0"}},
        {all,
         10,
         {"past 2", "closed 1", "gone 2", "past /t/a", "past /t/b", "closed /t/c", "gone /t/d: File not found",
          "gone /t/e: Invalid filename", "more 0"}},
        {all, 3, {"past 2", "closed 1", "gone 2", "past /t/a", "past /t/b", "closed /t/c", "more 2"}},
        {closed,
         10,
         {"closed 12", "closed /t/0", "closed /t/1", "closed /t/2", "closed /t/3", "closed /t/4", "closed /t/5",
          "closed /t/6", "closed /t/7", "closed /t/8", "closed /t/9", "more 2"}},
    };
    // An empty LeftOut gives no counts and more 0. With first set to 3, all's five paths show
    // three and leave 2 more. closed with 10 lists /t/0 to /t/9 and leaves 2.
    for (const auto& c : cases)
        EXPECT_EQ(written(text::leftOutNotice(c.leftOut, c.first)), c.pieces) << c.first;
    EXPECT_EQ(text::leftOutNotice(closed).paths.size(), 12u) << "every path, unless fewer are asked for";

    // The window's message: the counts, ten paths and how many more, and
    // the option that takes in every directory where the bound held.
    const auto message = [](const QStringList& lines) { return lines.join(QChar(u'\r')); };
    // Every count line, a blank, the five paths, a blank, and the whole-tree hint, which follows
    // because all has paths past the limit.
    EXPECT_EQ(ui::leftOutMessage(all, ui::Language::English),
              message({QStringLiteral("The sweep left some directories out."),
                       QStringLiteral("Directories past the limit of 2001 whose subdirectories are not on the page: 2"),
                       QStringLiteral("Subdirectories that cannot be entered: 1"),
                       QStringLiteral("Directories that could no longer be entered during the sweep: 2"), QString(),
                       QStringLiteral("/t/a"), QStringLiteral("/t/b"), QStringLiteral("/t/c"),
                       QStringLiteral("/t/d: File not found"), QStringLiteral("/t/e: Invalid filename"), QString(),
                       QStringLiteral("\"Sweep every subdirectory, with no limit\" in the menu takes in every "
                                      "directory.")}));
    // closed has only its one count line, then ten paths and a line for the two more. There is no
    // hint, since nothing is past the limit.
    QStringList tenOfTwelve = {QString::fromUtf8("Podimeniki, ki jih ni mogoče odpreti: 12"), QString()};
    for (int i = 0; i < 10; ++i)
        tenOfTwelve << QStringLiteral("/t/") + QString::number(i);
    tenOfTwelve << QString::fromUtf8("in še 2");
    EXPECT_EQ(ui::leftOutMessage(closed, ui::Language::Slovenian),
              message(QStringList{QString::fromUtf8("Pregled podimenikov ni zajel vsega.")} + tenOfTwelve));
}

TEST(SweepWindow, BrowsingAtTheFirstEventsPointChangesNothingOfWhatIsSwept)
{
    // Enter on the parent's row moves the panes away from the folder being
    // swept; the sweep goes on with the folder the user chose, and a close
    // there ends it at once.
    for (const bool closing : {false, true}) {
        test::TempTree t;
        t.file("P/D/a/in.htm", "<title>In</title>");
        t.file("P/O/secret/out.htm", "<title>Out</title>");
        const std::string d = t.path("P/D");
        Started s;
        ui::MainWindow& w = *s.form;
        w.directoryPane().setDirectory(d);
        w.controls().subdirectoriesBox->setChecked(true);
        std::string entered;
        // At the first events point the window is either closed, or Enter on row P moves the panes
        // to the parent; entered records where the pane went.
        QTimer::singleShot(0, &w, [&] {
            if (closing) {
                w.close();
                return;
            }
            ui::DirectoryView* view = w.controls().directoryView;
            const QModelIndexList parent = view->model()->match(view->model()->index(0, 0), Qt::AccessibleTextRole,
                                                                QStringLiteral("P"), 1, Qt::MatchExactly);
            ASSERT_EQ(parent.size(), 1);
            view->setCurrentIndex(parent[0]);
            QTest::keyClick(view, Qt::Key_Return);
            entered = w.directoryPane().directory();
        });
        QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
        // Only D/a is swept, and nothing of the sibling O or its secret folder reaches the page; a
        // close there leaves no section at all.
        EXPECT_EQ(entered, closing ? "" : t.path("P"));
        EXPECT_EQ(sectionsOf(s.pageBody()), closing ? Lines{} : Lines{"<BR><BR>" + d + "/a:<BR>"}) << closing;
        for (const std::string& line : s.pageBody())
            EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_TRUE(s.dialogs.plainMessages.isEmpty()) << closing;
        EXPECT_TRUE(s.dialogs.errors.isEmpty()) << closing;
    }
}

TEST(SweepWindow, RowActedOnDuringTheSweepMeansTheEntryTheUserSaw)
{
    test::TempTree t;
    for (const char* f : {"D/a1/f.htm", "D/a2/f.htm", "D/m/x1/f.htm", "D/m/x2/f.htm"})
        t.file(f, "<title>P</title>");
    const std::string d = t.path("D");
    Started s;
    ui::MainWindow& w = *s.form;
    w.directoryPane().setDirectory(d);
    w.controls().subdirectoriesBox->setChecked(true);
    // The views catch up at the first events point and then not again, so
    // they still show D while the pane has moved on to D/m.
    w.pacing().setInterval(1000000);
    std::string entered;
    // When the pane reaches D/m the view still lists D's rows, so a2 is found there. Enter must go
    // to D/a2, the row shown, and not to a path under D/m.
    atEventsPoint(
        &w, [&] { return w.directoryPane().directory() == d + "/m"; },
        [&] {
            ui::DirectoryView* view = w.controls().directoryView;
            const QModelIndexList a2 = view->model()->match(view->model()->index(0, 0), Qt::AccessibleTextRole,
                                                            QStringLiteral("a2"), 1, Qt::MatchExactly);
            ASSERT_EQ(a2.size(), 1);
            view->setCurrentIndex(a2[0]);
            QTest::keyClick(view, Qt::Key_Return);
            entered = w.directoryPane().directory();
        });
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    EXPECT_EQ(entered, d + "/a2");
}

TEST(SweepWindow, ModalBoxDuringTheSweepShowsThePageAndStatusAsTheyAre)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    // With pacing held off, the page view at the Help box must still show the cleared page's 12
    // rows, and the status must show Clear's text.
    w.pacing().setInterval(1000000);
    int shownRows = -1;
    QString shownStatus;
    s.dialogs.onMessage = [&] {
        shownRows = w.controls().pageView->model()->rowCount();
        shownStatus = w.controls().statusPanel->text();
    };
    // A nested Clear, then Help while the sweep still runs.
    atEventsPoint(
        &w, [&] { return w.page().size() > 20; },
        [&] {
            QTest::mouseClick(w.controls().clearButton, Qt::LeftButton);
            w.controls().helpAction->trigger();
        });
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    EXPECT_EQ(shownRows, 12);
    EXPECT_EQ(shownStatus, QStringLiteral("List cleared."));
}

TEST(SweepWindow, ThePageListShowsEveryLineInOrderAtTheSweepsPace)
{
    ReadyToSweep r;
    auto& [t, d, s, w] = r;
    w.pacing().setInterval(0);  // catch up at every events point
    const QAbstractItemModel* shown = w.controls().pageView->model();
    bool prefixAlways = true;
    int points = 0;
    // At every pass of the event loop the view's rows must be a prefix of the page: never more
    // rows than lines, and each row equal to its line.
    auto* timer = new QTimer(&w);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, &w, [&] {
        ++points;
        const int rows = shown->rowCount();
        prefixAlways = prefixAlways && rows <= static_cast<int>(w.page().size());
        for (int row = 0; row < rows && prefixAlways; ++row)
            prefixAlways =
                shown->data(shown->index(row, 0)).toString() == qs(w.page().lines()[static_cast<std::size_t>(row)]);
    });
    timer->start();
    QTest::mouseClick(w.controls().addLinksButton, Qt::LeftButton);
    timer->stop();
    // More than six checks ran during the six-directory sweep, and at its end the view holds every
    // line of the page.
    EXPECT_GT(points, 6);
    EXPECT_TRUE(prefixAlways);
    EXPECT_EQ(shown->rowCount(), static_cast<int>(w.page().size()));
}
