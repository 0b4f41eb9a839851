#include "ui_support.h"

#include "settings/registry.h"

#include <QAction>
#include <QDir>

#include <filesystem>
#include <QListView>
#include <QPushButton>

using namespace ondrilo;
using test::qs;
using test::Started;

namespace {

QString stored(const char* name)
{
    return settings::ReadRegString(settings::SettingsKey, QString::fromUtf8(name), QStringLiteral("<missing>"));
}

// Points HOME somewhere for one test.
class HomeAt {
public:
    explicit HomeAt(const std::string& path) : old_(qgetenv("HOME")) { qputenv("HOME", QByteArray::fromStdString(path)); }
    ~HomeAt() { qputenv("HOME", old_); }

private:
    QByteArray old_;
};

}  // namespace

TEST(Lifecycle, FirstRunShowsEnglishHelpBeforeTheWindowAndUsesTheDefaultPlacement)
{
    test::TestSettings store;
    test::ScriptedDialogs dialogs;
    bool visibleDuringHelp = true;
    dialogs.onMessage = [&] { visibleDuringHelp = QApplication::topLevelWidgets().size() > 0 &&
                                                  std::any_of(QApplication::topLevelWidgets().begin(),
                                                              QApplication::topLevelWidgets().end(),
                                                              [](QWidget* w) { return w->isVisible(); }); };
    ui::TForm1 w(dialogs);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Welcome to Ondrilo 1.41!")));
    EXPECT_FALSE(visibleDuringHelp);
    EXPECT_EQ(stored("prisoten"), QStringLiteral("ja"));
    EXPECT_EQ(stored("verzija"), QStringLiteral("1.41"));
    for (const char* name : {"jezik", "direktorij", "left", "top", "width", "height"})
        EXPECT_EQ(stored(name), QStringLiteral("<missing>")) << name;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.placement(), QRect(10, 10, 650, 470));
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Add links to HTML"));
    w.close();
    EXPECT_EQ(stored("jezik"), QStringLiteral("1"));
    EXPECT_EQ(stored("direktorij"), qs(w.directoryPane().directory()));
    EXPECT_EQ(stored("left"), QStringLiteral("10"));
    EXPECT_EQ(stored("width"), QStringLiteral("650"));
    EXPECT_EQ(stored("height"), QStringLiteral("470"));
}

TEST(Lifecycle, HelpComesBackUnlessTheMarkerIsExactlyJa)
{
    const std::pair<const char*, int> cases[] = {
        {"prisoten=@String(ja\\0)\n", 0}, {"prisoten=ja\n", 0},          {"prisoten=@String(Ja\\0)\n", 1},
        {"prisoten=\"ja \"\n", 1},        {"prisoten=\n", 1},            {"", 1},
    };
    for (const auto& [line, helps] : cases) {
        Started s(std::string("[General]\n") + line, false);
        EXPECT_EQ(s.dialogs.messages.size(), helps) << line;
        EXPECT_EQ(stored("prisoten"), QStringLiteral("ja")) << line;
    }
}

TEST(Lifecycle, OnlyALanguageOfExactlyZeroIsSlovenianAndCloseStoresTheMark)
{
    const std::pair<const char*, const char*> cases[] = {
        {"jezik=@String(0\\0)\n", "0"}, {"jezik=0\n", "0"}, {"jezik=2\n", "1"}, {"jezik=\n", "1"}, {"", "1"},
    };
    for (const auto& [line, language] : cases) {
        Started s(std::string("[General]\nprisoten=ja\n") + line);
        EXPECT_EQ(s.form->LanguageFlag, QString::fromUtf8(language)) << line;
        EXPECT_EQ(s.form->SLO->isChecked(), language == std::string("0")) << line;
        s.form->close();
        EXPECT_EQ(stored("jezik"), QString::fromUtf8(language)) << line;
    }
}

TEST(Lifecycle, StoredDirectoryIsRestoredQuietlyOrLeftAlone)
{
    test::TempTree t;
    const std::string home = t.dir("home");
    const std::string kept = t.dir("kept");
    const HomeAt at(home);
    // Before the restore the pane stands where the program was started.
    const std::string start = std::filesystem::current_path().string();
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
        EXPECT_EQ(s.pageLines().size(), 12u);
    }
}

TEST(Lifecycle, PlacementRoundTripsAndAFrameOffEveryScreenGetsTheDefaults)
{
    {
        Started s("[General]\nprisoten=ja\nleft=30\ntop=40\nwidth=700\nheight=500\n");
        EXPECT_EQ(s.form->placement(), QRect(30, 40, 700, 500));
        s.form->close();
        EXPECT_EQ(stored("left") + stored("top") + stored("width") + stored("height"), QStringLiteral("3040700500"));
    }
    {
        Started s("[General]\nprisoten=ja\nleft=20000\ntop=20000\nwidth=700\nheight=500\n");
        EXPECT_EQ(s.form->placement(), QRect(10, 10, 650, 470));
    }
}

TEST(Lifecycle, CloseWhoseSettingsCannotBeWrittenIsReportedAndStillCloses)
{
    Started s;
    s.settings.folder.file("blocker", "x");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qs(s.settings.folder.path("blocker")));
    s.form->close();
    EXPECT_EQ(s.dialogs.errors, QStringList{QStringLiteral("Failed to set data for 'jezik'")});
    EXPECT_FALSE(s.form->isVisible());
}

TEST(Lifecycle, FailureInCreationIsReportedAndTheWindowStillOpens)
{
    Started s("[General]\nprisoten=x,y\n");
    EXPECT_EQ(s.dialogs.errors, QStringList{QStringLiteral("Invalid data type for 'prisoten'")});
    EXPECT_TRUE(s.form->isVisible());
    EXPECT_EQ(s.pageLines().size(), 12u);
}
