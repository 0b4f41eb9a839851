/*
 * Drives the main window through its start and close against settings text written for each test,
 * and checks what it reads, shows and stores: the first-run help and its marker, the language
 * flag, the restored directory, the window frame, and how unparseable, wrongly typed, unreadable
 * or unwritable settings are reported. Most tests build a Started harness over the given text. Its
 * ScriptedDialogs records every message, error and file request, so the tests assert on those
 * lists rather than on real boxes. Stored values are read back through a fresh settings::Store,
 * after close where the test closes. The frame rules are also checked directly on openingFrame and
 * outerFrame, with no window.
 */
#include "ui_support.h"

#include "settings/store.h"
#include "ui/placement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScreen>
#include <QTimer>

#include <QListView>
#include <QPushButton>
#include <filesystem>
#include <sys/stat.h>

using namespace ondrilo;
using test::qs;
using test::Started;

namespace {

// Reads one stored value as text. The fallback "<missing>" lets a test tell an absent key from an
// empty one, as the first-run test needs for keys that are written only at close.
QString stored(const char* name)
{
    return settings::Store().readText(QString::fromUtf8(name), QStringLiteral("<missing>"));
}

// Points HOME somewhere for one test.
class HomeAt {
public:
    // Keeps HOME's previous value so the destructor can put it back. Because it is scoped, an
    // ASSERT that returns early from the test still restores HOME.
    explicit HomeAt(const std::string& path) : old_(qgetenv("HOME"))
    {
        qputenv("HOME", QByteArray::fromStdString(path));
    }
    ~HomeAt() { qputenv("HOME", old_); }

private:
    QByteArray old_;
};

}  // namespace

TEST(Lifecycle, FirstRunShowsEnglishHelpBeforeTheWindowAndUsesTheDefaultPlacement)
{
    test::TestSettings store;
    test::ScriptedDialogs dialogs;
    // Starts true, so the EXPECT_FALSE below passes only if the hook ran and found no visible
    // top-level widget while the help box was up.
    bool visibleDuringHelp = true;
    dialogs.onMessage = [&] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        visibleDuringHelp = std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
    };
    ui::MainWindow w(dialogs);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Welcome to Ondrilo 1.41!")));
    EXPECT_FALSE(visibleDuringHelp);
    EXPECT_EQ(stored("prisoten"), QStringLiteral("ja"));
    EXPECT_EQ(stored("verzija"), QStringLiteral("1.41"));
    // Before close only the marker and the version are stored; these six keys appear only once the
    // window closes.
    for (const char* name : {"jezik", "direktorij", "left", "top", "width", "height"})
        EXPECT_EQ(stored(name), QStringLiteral("<missing>")) << name;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // With no stored frame the window takes 10,10 650x470, the same rectangle openingFrame falls
    // back to in the frame tests below.
    EXPECT_EQ(w.placement(), QRect(10, 10, 650, 470));
    EXPECT_EQ(w.controls().addLinksButton->text(), QStringLiteral("Add links to HTML"));
    w.close();
    // English is stored as "1"; the language test below shows that only "0" means Slovenian.
    EXPECT_EQ(stored("jezik"), QStringLiteral("1"));
    EXPECT_EQ(stored("direktorij"), qs(w.directoryPane().directory()));
    EXPECT_EQ(stored("left"), QStringLiteral("10"));
    EXPECT_EQ(stored("width"), QStringLiteral("650"));
    EXPECT_EQ(stored("height"), QStringLiteral("470"));
}

TEST(Lifecycle, HelpComesBackUnlessTheMarkerIsExactlyJa)
{
    // Each case is the line after [General] and the number of help boxes expected. Only a value
    // that reads exactly ja, plain or as @String(ja\0), skips the help. Another case of letters, a
    // trailing space, an empty value or no key at all each bring the help back, and every case
    // ends with the marker stored as ja.
    const std::pair<const char*, int> cases[] = {
        {"prisoten=@String(ja\\0)\n", 0}, {"prisoten=ja\n", 0}, {"prisoten=@String(Ja\\0)\n", 1},
        {"prisoten=\"ja \"\n", 1},        {"prisoten=\n", 1},   {"", 1},
    };
    for (const auto& [line, helps] : cases) {
        Started s(std::string("[General]\n") + line, false);
        EXPECT_EQ(s.dialogs.messages.size(), helps) << line;
        EXPECT_EQ(stored("prisoten"), QStringLiteral("ja")) << line;
    }
}

TEST(Lifecycle, OnlyALanguageOfExactlyZeroIsSlovenianAndCloseStoresTheMark)
{
    // Only 0, plain or as @String(0\0), selects Slovenian and ticks its action. 2, an empty value
    // and no key all give 1, and close stores the same flag that was read.
    const std::pair<const char*, const char*> cases[] = {
        {"jezik=@String(0\\0)\n", "0"}, {"jezik=0\n", "0"}, {"jezik=2\n", "1"}, {"jezik=\n", "1"}, {"", "1"},
    };
    for (const auto& [line, language] : cases) {
        Started s(std::string("[General]\nprisoten=ja\n") + line);
        EXPECT_EQ(s.form->languageFlag(), QString::fromUtf8(language)) << line;
        EXPECT_EQ(s.form->controls().slovenianAction->isChecked(), language == std::string("0")) << line;
        s.form->close();
        EXPECT_EQ(stored("jezik"), QString::fromUtf8(language)) << line;
    }
}

TEST(Lifecycle, StoredDirectoryIsRestoredQuietlyOrLeftAlone)
{
    test::TempTree t;
    const std::string home = t.dir("home");
    const std::string kept = t.dir("kept");
    // HOME is pointed at a fresh folder so the no-key case can be checked against a known path.
    const HomeAt at(home);
    // Before the restore the pane stands where the program was started.
    const std::string start = std::filesystem::current_path().string();
    // A stored folder that exists is entered. A removed folder or an empty value leaves the pane
    // where it started. No key at all means HOME. None of these shows an error.
    const std::pair<std::string, std::string> cases[] = {
        {"direktorij=" + kept + "\n", kept},
        {"direktorij=" + t.path("removed") + "\n", start},
        {"direktorij=\n", start},
        {"", home},
    };
    for (const auto& [line, directory] : cases) {
        Started s("[General]\nprisoten=ja\n" + line);
        EXPECT_EQ(s.form->directoryPane().directory(), directory) << line;
        EXPECT_TRUE(s.dialogs.errors.isEmpty()) << line;
        // 12 lines is the head of a new page, as the wrong-type test also expects, so the restore
        // leaves the page as it is.
        EXPECT_EQ(s.pageLines().size(), 12u);
    }
}

TEST(Lifecycle, PlacementRoundTripsAndAFrameOffEveryScreenGetsTheDefaults)
{
    {
        // Close writes the four values back as they were read; joined, 30, 40, 700 and 500 read
        // 3040700500.
        Started s("[General]\nprisoten=ja\nleft=30\ntop=40\nwidth=700\nheight=500\n");
        EXPECT_EQ(s.form->placement(), QRect(30, 40, 700, 500));
        s.form->close();
        EXPECT_EQ(stored("left") + stored("top") + stored("width") + stored("height"), QStringLiteral("3040700500"));
    }
    {
        // 20000,20000 lies off every screen, so the window opens with the defaults.
        Started s("[General]\nprisoten=ja\nleft=20000\ntop=20000\nwidth=700\nheight=500\n");
        EXPECT_EQ(s.form->placement(), QRect(10, 10, 650, 470));
    }
}

TEST(Lifecycle, CloseWhoseSettingsCannotBeWrittenIsReportedAndStillCloses)
{
    Started s;
    // The store is pointed at a path that is a plain file, so the write at close fails. The error
    // names jezik alone, and the window still hides.
    s.settings.folder.file("blocker", "x");
    test::TestSettings::pointAt(s.settings.folder.path("blocker"));
    s.form->close();
    EXPECT_EQ(s.dialogs.errors, QStringList{QStringLiteral("Failed to set data for 'jezik'")});
    EXPECT_FALSE(s.form->isVisible());
}

TEST(Lifecycle, AStoredValueOfTheWrongTypeIsToldAndEveryOtherValueStillHolds)
{
    // A value read as a list or a typed value, not as text, stands for no
    // value: it is told once, and the window opens with its page's head,
    // in the language and with the options the other values say.
    const struct {
        const char* conf;
        const char* told;
    } cases[] = {
        {"prisoten=x,y\njezik=0\nceloDrevo=1\n", "prisoten"},
        {"prisoten=ja\nleft=1,2\njezik=0\nceloDrevo=1\n", "left"},
        {"prisoten=ja\nstranHtml5=1,2\njezik=0\nceloDrevo=1\n", "stranHtml5"},
        {"prisoten=ja\nstranHtml5=@ByteArray(1)\njezik=0\nceloDrevo=1\n", "stranHtml5"},
        {"prisoten=ja\ndirektorij=a,b\njezik=0\nceloDrevo=1\n", "direktorij"},
        {"prisoten=ja\njezik=0\nceloDrevo=1,1\n", "celoDrevo"},
    };
    // Each case spoils one key, and the one error must name exactly that key. jezik=0 and
    // celoDrevo=1 appear in every case, so the checks below can show the other values were still
    // applied.
    for (const auto& c : cases) {
        Started s(std::string("[General]\n") + c.conf);
        EXPECT_EQ(s.dialogs.errors,
                  QStringList{QStringLiteral("Invalid data type for '%1'").arg(QLatin1String(c.told))})
            << c.conf;
        EXPECT_TRUE(s.form->isVisible()) << c.conf;
        const std::vector<std::string> page = s.pageLines();
        ASSERT_EQ(page.size(), 12u) << c.conf;
        EXPECT_EQ(page.front(), "<HTML>") << c.conf;
        const ui::Controls& controls = s.form->controls();
        EXPECT_TRUE(controls.slovenianAction->isChecked()) << c.conf;
        // The whole-tree option is ticked in every case except the one where celoDrevo itself is
        // the spoiled key.
        EXPECT_EQ(controls.wholeTreeAction->isChecked(), std::string(c.told) != "celoDrevo") << c.conf;
        s.form->close();
        // Even where prisoten was the spoiled value, close leaves it stored as ja.
        EXPECT_EQ(stored("prisoten"), QStringLiteral("ja")) << c.conf;
    }
}

TEST(Lifecycle, StoredFrameOpensOnlyWhereAPersonCanSeeAndHoldIt)
{
    // One 800x600 screen and a 240x180 minimum. A frame at least that size, with enough of its top
    // edge on the screen, keeps its place: a top of -20 and a left of 700 stay, but -40 and 750 do
    // not. A width under 240 (239, 2, 0, -5) or a corner at either int limit gives the defaults,
    // and an oversize frame is fitted to the screen.
    const QList<QRect> screen = {QRect(0, 0, 800, 600)};
    const QSize minimum(240, 180);
    const QRect defaults(10, 10, 650, 470);
    const struct {
        settings::Placement stored;
        QRect opens;
    } cases[] = {
        {{30, 40, 700, 500}, QRect(30, 40, 700, 500)},
        {{10, -20, 650, 470}, QRect(10, -20, 650, 470)},  // the title bar's lower part is on the screen
        {{700, 40, 650, 470}, QRect(700, 40, 650, 470)},  // enough of it to drag
        {{10, 10, 2, 470}, defaults},
        {{10, 10, 0, 0}, defaults},
        {{10, 10, -5, 470}, defaults},
        {{10, 10, 239, 470}, defaults},
        {{10, 10, 999999999, 999999999}, QRect(0, 0, 800, 600)},  // fitted to the screen
        {{2147483647, 10, 650, 470}, defaults},
        {{10, 2147483647, 650, 470}, defaults},
        {{-2147483647 - 1, -2147483647 - 1, 650, 470}, defaults},
        {{-2147483647 - 1, 10, 650, 470}, defaults},
        {{10, -40, 650, 470}, defaults},
        {{750, 40, 650, 470}, defaults},
        {{20000, 20000, 700, 500}, defaults},
    };
    for (const auto& c : cases) {
        const auto& p = c.stored;
        EXPECT_EQ(ui::openingFrame(p, screen, minimum), c.opens)
            << p.left << " " << p.top << " " << p.width << " " << p.height;
    }
    // Two screens side by side: a frame on the second stays there.
    EXPECT_EQ(ui::openingFrame({900, 40, 700, 500}, {QRect(0, 0, 800, 600), QRect(800, 0, 1024, 768)}, minimum),
              QRect(900, 40, 700, 500));
}

TEST(Lifecycle, TheFrameStoredAtCloseIsNeverSmallerThanTheWindowInsideIt)
{
    // outerFrame takes the reported frame, the inner window and the frame edges last known. A
    // report of 1 by 1, or a height of 1 even at full width, is replaced by the inner window grown
    // by those edges and placed at the reported corner: 650+2 gives 652 wide and 470+21 gives 491
    // high.
    const QRect inner(10, 10, 650, 470);
    const struct {
        QRect reported;
        QSize known;
        QRect stored;
    } cases[] = {
        {QRect(9, -10, 652, 491), QSize(2, 21), QRect(9, -10, 652, 491)},  // as reported
        {inner, QSize(0, 0), inner},                                       // no frame at all
        // Reported as 1 by 1 while the window manager frames the window
        // (seen under Xvfb and openbox, under load): the window with the
        // edges last known.
        {QRect(10, 10, 1, 1), QSize(0, 0), inner},
        {QRect(9, -10, 1, 1), QSize(2, 21), QRect(9, -10, 652, 491)},
        {QRect(10, 10, 650, 1), QSize(0, 0), inner},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::outerFrame(c.reported, inner, c.known), c.stored)
            << c.reported.width() << "x" << c.reported.height();
}

TEST(Lifecycle, WindowFromAStoredFrameThatCannotBeOneIsShownOnTheScreen)
{
    // Through the whole window rather than openingFrame: each unusable stored frame still leads to
    // a visible window that lies inside its screen's available area, with no error box.
    for (const char* frame : {"width=2\n", "width=0\nheight=-3\n", "width=999999999\nheight=999999999\n",
                              "left=2147483647\n", "left=-2147483648\ntop=-2147483648\n"}) {
        Started s(std::string("[General]\nprisoten=ja\n") + frame);
        const QRect area = s.form->screen()->availableGeometry();
        EXPECT_TRUE(s.form->isVisible()) << frame;
        EXPECT_TRUE(area.contains(s.form->placement()))
            << frame << " " << s.form->placement().x() << "," << s.form->placement().y() << " "
            << s.form->placement().width() << "x" << s.form->placement().height();
        EXPECT_TRUE(s.dialogs.errors.isEmpty()) << frame;
    }
}

TEST(Lifecycle, SettingsThatCannotBeParsedAreKeptAndOnlyThatIsReported)
{
    // "[\nb" cannot be parsed. Its text is kept beside the settings file with a .bad suffix,
    // exactly one error mentions it, and prisoten is still stored as ja.
    Started s("[\nb");
    ASSERT_EQ(s.dialogs.errors.size(), 1) << s.dialogs.errors.join(QChar(u'|')).toStdString();
    EXPECT_TRUE(s.dialogs.errors[0].contains(QStringLiteral("cannot be parsed")));
    EXPECT_EQ(test::readFile(s.settings.file() + ".bad"), "[\nb");
    EXPECT_EQ(stored("prisoten"), QStringLiteral("ja"));
    EXPECT_TRUE(s.form->isVisible());
}

TEST(Lifecycle, SettingsFileThatIsAFifoIsToldOnceAndTheWindowOpens)
{
    // The hook runs before the window starts and puts a FIFO where the settings file goes. Over
    // both the start and the close it must be reported once only, and the page is still written.
    Started s("", true, [](const test::TestSettings& store) {
        store.folder.dir("Velkaro");
        ASSERT_EQ(::mkfifo(store.file().c_str(), 0644), 0);
    });
    s.form->close();
    EXPECT_EQ(s.dialogs.errors.size(), 1) << s.dialogs.errors.join(QChar(u'|')).toStdString();
    EXPECT_EQ(s.pageLines().size(), 12u);
}

TEST(Lifecycle, DirectoryWhoseNameIsNotUtf8IsRememberedAndSavedInto)
{
    test::TempTree t;
    const std::string cafe = t.dir("caf\xE9");
    std::string conf;
    {
        Started s;
        s.form->directoryPane().setDirectory(cafe);
        s.form->close();
        conf = s.settings.read();
    }
    EXPECT_NE(conf.find("direktorij=@String(file://" + t.root() + "/caf%E9\\0)"), std::string::npos) << conf;
    Started s(conf);
    ui::MainWindow& w = *s.form;
    EXPECT_EQ(w.directoryPane().directory(), cafe);
    // The save dialog is offered a path that leads to the folder itself, and
    // accepting it saves there.
    w.controls().helpAction->trigger();
    // The first answer is a cancel. It only records the request, so that its proposed path can be
    // given back as the answer to the second press.
    s.dialogs.saveAnswers.push_back(std::nullopt);
    QTest::mouseClick(w.controls().finishAndSaveButton, Qt::LeftButton);
    ASSERT_EQ(s.dialogs.saveRequests.size(), 1u);
    const QString proposed = s.dialogs.saveRequests[0].proposedPath;
    s.dialogs.saveAnswers.push_back(proposed);
    QTest::mouseClick(w.controls().finishAndSaveButton, Qt::LeftButton);
    EXPECT_TRUE(s.dialogs.errors.isEmpty()) << s.dialogs.errors.join(QChar(u'|')).toStdString();
    // The saved page starts with <HTML> and a CRLF line end.
    EXPECT_EQ(test::readFile(cafe + "/index.html").substr(0, 8), "<HTML>\r\n");
    // The picture chooser starts there too.
    QTest::mouseClick(w.controls().backgroundBox, Qt::LeftButton);
    ASSERT_EQ(s.dialogs.openRequests.size(), 1u);
    // The proposed path need not be the same text as the folder's name, so the two are compared by
    // inode number.
    struct stat shown {
    }, real{};
    ASSERT_EQ(::stat(QFile::encodeName(s.dialogs.openRequests[0].proposedPath).constData(), &shown), 0);
    ASSERT_EQ(::stat(cafe.c_str(), &real), 0);
    EXPECT_EQ(shown.st_ino, real.st_ino);

    // The real dialog for such a folder is Qt's own, never a portal's, which
    // would look for /proc/self/fd in its own process; answered as a user.
    ASSERT_TRUE(s.dialogs.saveRequests[0].onlyThisProcessCanReach());
    ui::QtDialogs qtDialogs;
    bool own = false;
    // A zero timer runs the callback inside the modal dialog's own event loop, once saveFile has
    // opened the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Never leave a box up that no one answers.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        own = dialog->testOption(QFileDialog::DontUseNativeDialog);
        // A new name: an existing one would bring the dialog's own question.
        dialog->selectFile(proposed.left(proposed.lastIndexOf(QChar(u'/'))) + QStringLiteral("/new.html"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    // Blocks in the real file dialog until the callback above accepts it or closes it.
    const std::optional<QString> chosen = qtDialogs.saveFile(&w, s.dialogs.saveRequests[0]);
    EXPECT_TRUE(own);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->endsWith(QStringLiteral("/new.html"))) << chosen->toStdString();
}
