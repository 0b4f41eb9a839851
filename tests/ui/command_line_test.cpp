// The window and ondrilo-index make the same page; the window opens where
// its command line or a drop says.

#include "ui_support.h"

#include "ui/command_line.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ondrilo;
using test::qs;
using test::readFile;
using test::Started;

namespace {

// Odd names, titles, hidden entries, a link loop, a folder without files,
// names that are not UTF-8.
struct TrickyTree {
    // t is declared before root, so the temporary tree exists when root is initialised by creating
    // site in it; swapping the two members would call dir on a tree not yet built.
    test::TempTree t;
    std::string root = t.dir("site");
    TrickyTree()
    {
        // Titles in both cases, an entity in a title, and a file with two titles; a.htm and A.htm
        // differ only in case, so their order rests on the byte tiebreak of the name order.
        t.file("site/a.htm", "<html><head><TITLE>Alpha &amp; co</TITLE>");
        t.file("site/A.htm", "<title>Upper</title>");
        t.file("site/b c.txt", "plain text");
        t.file("site/#hash.htm", "<title>Hash</title>");
        t.file("site/100%.txt", "percent");
        t.file("site/a&b.html", "<TITLE>x</TITLE><title>y</title>");
        // A name and title with a letter beyond ASCII, and a name in Latin-1 bytes that are not
        // UTF-8 beside a UTF-8 title.
        t.file("site/\xC4\x8D.htm", "<TITLE>\xC4\x8C</TITLE>");
        t.file("site/caf\xE9.htm", "<title>Caf\xC3\xA9</title>");
        // A dot file and a dot folder, plus an empty folder: the window and the program must treat
        // them the same, whatever that is.
        t.file("site/.hidden.htm", "<title>no</title>");
        t.file("site/.git/h.htm", "<title>no</title>");
        t.dir("site/empty");
        // The carriage return and line feed inside a title must come out the same way from both.
        t.file("site/sub/deep/page.html", "<title>Two\r\nlines</title>");
        t.file("site/sub/note.txt", "note");
        // up points back to site, so following links from sub would reach site again and again.
        t.link("site/sub/up", "..");
        t.file("site/caf\xE9 dir/x.htm", "<title>X</title>");
    }
};

// One case stated twice: flags are the command line's spelling, and the booleans and strings are
// the same choices made in the window. If the two halves disagree, the byte comparison fails.
struct Options {
    const char* name;
    std::vector<std::string> flags;
    bool recursive, fullPath, noTitles;
    std::string heading, background, mask;
};

// Works a fresh window the way a user would: pick the folder, set the boxes and the mask, add the
// links, fill in heading and background, then finish and save, and read back the written file.
std::string savedByTheWindow(const std::string& root, const Options& o)
{
    test::TempTree out;
    Started s;
    ui::MainWindow& w = *s.form;
    const ui::Controls& c = w.controls();
    w.directoryPane().setDirectory(root);
    c.subdirectoriesBox->setChecked(o.recursive);
    c.fullPathBox->setChecked(o.fullPath);
    c.ignoreTitlesBox->setChecked(o.noTitles);
    if (!o.mask.empty())
        w.filePane().setMask(o.mask);  // as the filter box sets it
    QTest::mouseClick(c.addLinksButton, Qt::LeftButton);
    c.headingEdit->setText(QString::fromStdString(o.heading));
    // The background box is ticked only when a background is given, so an empty string leaves it
    // off, as no -b flag does.
    c.backgroundBox->setChecked(!o.background.empty());
    c.backgroundEdit->setText(QString::fromStdString(o.background));
    // The faked save dialog takes its answer from this list, so the answer has to be queued before
    // the click.
    s.dialogs.saveAnswers.push_back(qs(out.path("index.html")));
    QTest::mouseClick(c.finishAndSaveButton, Qt::LeftButton);
    // An error dialog during the save means the file may be missing or partial; the case name
    // shows which case failed.
    EXPECT_TRUE(s.dialogs.errors.isEmpty()) << o.name;
    return readFile(out.path("index.html"));
}

// Runs the program with the case's flags, then -o and the output path, with the folder last; it
// must exit with 0 and write nothing to standard error.
std::string savedByTheCommandLine(const std::string& root, const Options& o)
{
    test::TempTree out;
    std::vector<std::string> args = {ONDRILO_INDEX_PROGRAM};
    args.insert(args.end(), o.flags.begin(), o.flags.end());
    args.insert(args.end(), {"-o", out.path("index.html"), root});
    const test::Ran ran = test::runProgram(args);
    EXPECT_EQ(ran.status, 0) << o.name << ran.err;
    EXPECT_EQ(ran.err, "") << o.name;
    return readFile(out.path("index.html"));
}

}  // namespace

TEST(CommandLine, WritesTheBytesTheWindowSaves)
{
    TrickyTree tree;
    const Options cases[] = {
        {"one directory", {}, false, false, false, "", "", ""},
        {"sweep", {"-r"}, true, false, false, "", "", ""},
        {"full path", {"-f"}, false, true, false, "", "", ""},
        {"no titles", {"-n"}, false, false, true, "", "", ""},
        {"heading and background",
         {"-H", "Moje strani & <b>\xC5\xA1</b>", "-b", "back ground.gif"},
         false,
         false,
         false,
         "Moje strani & <b>\xC5\xA1</b>",
         "back ground.gif",
         ""},
        {"mask", {"-m", "*.htm*"}, false, false, false, "", "", "*.htm*"},
        {"sweep of a mask without titles",
         {"-r", "-n", "--mask=*.txt;*.HTM"},
         true,
         false,
         true,
         "",
         "",
         "*.txt;*.HTM"},
    };
    for (const Options& o : cases) {
        const std::string window = savedByTheWindow(tree.root, o);
        // More than 700 bytes from the window, so two empty or nearly empty outputs cannot pass as
        // equal.
        EXPECT_GT(window.size(), 700u) << o.name;
        EXPECT_EQ(savedByTheCommandLine(tree.root, o), window) << o.name;
    }
}

TEST(CommandLine, WindowOpensAtTheGivenDirectoryInPlaceOfTheRememberedOne)
{
    test::TempTree t;
    const std::string remembered = t.dir("remembered");
    const std::string given = t.dir("given \xE9");
    const std::string conf = "[General]\nprisoten=ja\ndirektorij=" + remembered + "\n";
    // The start directory given to Started must win over the one in the stored settings.
    Started s(conf, true, {}, given);
    EXPECT_EQ(s.form->directoryPane().directory(), given);

    // What the program's command line gives the window.
    const auto startOf = [&](std::vector<std::string> args) {
        // argv points into the strings of args, so args must stay alive while windowStart reads
        // them, as main's arguments would.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        return ui::windowStart(static_cast<int>(argv.size()), argv.data());
    };
    EXPECT_EQ(startOf({"ondrilo", given}).directory, given);
    // After -- the next argument is taken as the folder, whatever it begins with.
    EXPECT_EQ(startOf({"ondrilo", "--", given}).directory, given);
    EXPECT_EQ(startOf({"ondrilo"}).directory, std::nullopt);
    // A path that does not exist gives no directory, so the window opens as it would without one.
    EXPECT_EQ(startOf({"ondrilo", t.path("missing")}).directory, std::nullopt);
    // An empty name, a folder that cannot be entered, and a relative one
    // where the working directory is gone: the window opens as without one.
    EXPECT_EQ(startOf({"ondrilo", ""}).directory, std::nullopt);
    ::chmod(t.dir("locked").c_str(), 0);
    // The check runs without privileges, since a privileged process could still enter a folder
    // with mode 0.
    EXPECT_EQ(test::runUnprivileged([&] { return startOf({"ondrilo", t.path("locked")}).directory ? 1 : 0; }), 0);
    const std::string gone = t.dir("gone");
    // Runs in a child because chdir and rmdir change the working directory of the whole process.
    // It returns 2 when that setup fails and 1 when a directory is still given, so 0 is the only
    // passing answer.
    EXPECT_EQ(test::runInChild([&] {
                  if (::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0)
                      return 2;
                  return startOf({"ondrilo", "bin"}).directory ? 1 : 0;
              }),
              0);
}

// answerWithoutWindow returns a status when it answers or refuses the command line itself, 2 for
// bad usage, and nullopt when the window should open.
TEST(CommandLine, UsageIsAnsweredBeforeAnyDisplayIsNeeded)
{
    const auto answer = [](std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        return ui::answerWithoutWindow(static_cast<int>(argv.size()), argv.data());
    };
    const struct {
        std::vector<std::string> args;
        std::optional<int> status;
    } cases[] = {
        {{"ondrilo"}, std::nullopt},
        {{"ondrilo", "/tmp"}, std::nullopt},
        {{"ondrilo", "--bogus"}, 2},
        {{"ondrilo", "-Z", "/tmp"}, 2},
        {{"ondrilo", "/tmp", "/usr"}, 2},
        // Qt's own options, with their values in either form.
        {{"ondrilo", "-platform", "offscreen", "/tmp"}, std::nullopt},
        {{"ondrilo", "--style=fusion", "-reverse"}, std::nullopt},
        {{"ondrilo", "-qwindowgeometry"}, 2},
        {{"ondrilo", "--", "-name-of-a-folder"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer(c.args), c.status) << c.args.back();
    // Help and version to a standard output that cannot take them.
    for (const char* asked : {"--help", "-V", "-v", "--version"}) {
        const int rc = test::runInChild([&] {
            // Every write to /dev/full fails, so help or version text cannot be written; the
            // answer must then be 1, and value_or(3) makes a missing answer fail as well.
            const int full = ::open("/dev/full", O_WRONLY);
            if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0)
                return 2;
            return answer({"ondrilo", asked}).value_or(3);
        });
        EXPECT_EQ(rc, 1) << asked;
    }
}

TEST(CommandLine, DroppedFolderOrFileMovesThePanesAndAnythingElseIsRefused)
{
    test::TempTree t;
    const std::string folder = t.dir("dropped \xE9");
    const std::string file = t.file("other/page.htm");
    Started s;
    ui::MainWindow& w = *s.form;
    // Sends a drag enter and sends the drop only if the enter was accepted; the return value tells
    // whether it was accepted.
    const auto drop = [&](const QMimeData& data) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&w, &enter);
        if (!enter.isAccepted())
            return false;
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);  // never a move
        QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&w, &event);
        return true;
    };
    QMimeData folderData;
    // A file manager writes a name that is not UTF-8 as %XX.
    folderData.setUrls(
        {QUrl::fromEncoded(QByteArray("file://") + QByteArray::fromStdString(folder).toPercentEncoding("/"))});
    EXPECT_TRUE(drop(folderData));
    EXPECT_EQ(w.directoryPane().directory(), folder);

    QMimeData fileData;
    fileData.setUrls({QUrl::fromLocalFile(qs(file))});
    // A dropped file moves the panes to the folder that holds it.
    EXPECT_TRUE(drop(fileData));
    EXPECT_EQ(w.directoryPane().directory(), t.path("other"));

    QMimeData text, web, gone;
    text.setText(QStringLiteral("/tmp"));
    web.setUrls({QUrl(QStringLiteral("https://www.velkaro.example/"))});
    gone.setUrls({QUrl::fromLocalFile(qs(t.path("gone")))});
    // A file of another host is not this machine's file of the same path.
    QMimeData elsewhere;
    elsewhere.setUrls({QUrl(QStringLiteral("file://otherhost") + qs(t.path("other")))});
    for (const QMimeData* refused : {&text, &web, &gone, &elsewhere})
        EXPECT_FALSE(drop(*refused));
    // None of the refused drops moved the panes: they still show the folder of the last accepted
    // drop.
    EXPECT_EQ(w.directoryPane().directory(), t.path("other"));
}
