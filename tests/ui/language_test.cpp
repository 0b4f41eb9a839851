/*
 * Checks how the window's texts follow its language: every caption in its layout text before the
 * window is first shown, then in English or Slovenian after each switch; the help and about texts
 * word for word; the file filter and the status line across a switch; and what a screen reader
 * hears. The caption table holds three expected texts per control, and expectCaptions picks one
 * column of it for all rows at once. Each test drives a window from Started through its controls,
 * and the order of the language triggers decides what is expected next. lines builds the dialog
 * texts with carriage returns between the lines, the form in which the faked dialogs record them.
 */
#include "ui_support.h"

#include "ui/texts.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

using namespace ondrilo;
using test::Started;

namespace {

// One control's row: caption reads that control's current text from the window passed in, so a
// single row serves every check in every language, and the three strings are what the text must be
// in each state.
struct Captions {
    const char* control;
    std::function<QString(ui::MainWindow&)> caption;
    const char* slovenian;
    const char* english;
    const char* layout;
};

const std::vector<Captions>& captionTable()
{
    // Built once, on the first call, and shared by every later call. A doubled ampersand stands
    // for one shown ampersand. The layout column differs from the Slovenian one where the layout
    // lacks an accelerator or uses a shorter text, as with File against &File or Polna pot against
    // Uporabi polno pot.
    static const std::vector<Captions> table = {
        {"addLinksButton", [](ui::MainWindow& w) { return w.controls().addLinksButton->text(); }, "Dodaj povezave",
         "Add links to HTML", "Dodaj povezave"},
        {"finishAndSaveButton", [](ui::MainWindow& w) { return w.controls().finishAndSaveButton->text(); }, "Shrani",
         "Finish && Save", "Shrani"},
        {"clearButton", [](ui::MainWindow& w) { return w.controls().clearButton->text(); }, "Očisti seznam",
         "Clear the list", "Očisti seznam"},
        {"fullPathBox", [](ui::MainWindow& w) { return w.controls().fullPathBox->text(); }, "Uporabi polno pot",
         "Use full path", "Polna pot"},
        {"backgroundBox", [](ui::MainWindow& w) { return w.controls().backgroundBox->text(); },
         "Slika za ozadje:", "Background image:", "Slika za ozadje:"},
        {"subdirectoriesBox", [](ui::MainWindow& w) { return w.controls().subdirectoriesBox->text(); },
         "Vključi podimenike", "Include subdirectories", "Vključi podimenike"},
        {"ignoreTitlesBox", [](ui::MainWindow& w) { return w.controls().ignoreTitlesBox->text(); },
         "Prezri naslov, uporabi ime", "Ignore title, use filename", "Prezri naslov, uporabi ime"},
        {"headingLabel", [](ui::MainWindow& w) { return w.controls().headingLabel->text(); },
         "Naslov:", "Title:", "Naslov:"},
        {"fileMenuAction", [](ui::MainWindow& w) { return w.controls().fileMenuAction->text(); }, "&Datoteka", "&File",
         "File"},
        {"aboutAction", [](ui::MainWindow& w) { return w.controls().aboutAction->text(); }, "&O programu", "&About",
         "About"},
        {"updateAction", [](ui::MainWindow& w) { return w.controls().updateAction->text(); },
         "Preveri za novo verzijo na &internetu", "Check the &internet for program update",
         "Check the internet for program update"},
        {"helpAction", [](ui::MainWindow& w) { return w.controls().helpAction->text(); }, "&Pomoč", "&Help", "&Help"},
        {"refreshAction", [](ui::MainWindow& w) { return w.controls().refreshAction->text(); }, "&Osveži", "&Refresh",
         "Refresh"},
        {"exitAction", [](ui::MainWindow& w) { return w.controls().exitAction->text(); }, "&Izhod", "E&xit", "E&xit"},
    };
    return table;
}

void expectCaptions(ui::MainWindow& w, int column)
{
    for (const auto& row : captionTable()) {
        // Column 0 is the layout, 1 is Slovenian and any other value is English, so
        // expectCaptions(w, 2) compares every row with its English text.
        const char* expected = column == 0 ? row.layout : column == 1 ? row.slovenian : row.english;
        EXPECT_EQ(row.caption(w), QString::fromUtf8(expected)) << row.control << " column " << column;
    }
    // These never change with the language.
    EXPECT_EQ(w.controls().languageMenuAction->text(), QStringLiteral("&Language"));
    EXPECT_EQ(w.controls().slovenianAction->text(), QStringLiteral("&Slovenian"));
    EXPECT_EQ(w.controls().englishAction->text(), QStringLiteral("&English"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ondrilo"));
    EXPECT_EQ(w.controls().updateAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    EXPECT_EQ(w.controls().exitAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
}

// Joins the parts with a lone carriage return and adds none at the end: 12 parts give 11
// separators.
QString lines(std::initializer_list<const char*> parts)
{
    QStringList list;
    for (const char* p : parts)
        list << QString::fromUtf8(p);
    return list.join(QChar(u'\r'));
}

}  // namespace

TEST(Language, EveryCaptionSwitchesAndTheLayoutsStandBeforeTheFirstSwitch)
{
    // Settings with only the prisoten key, and not shown yet: the layout captions must still
    // stand, with Slovenian checked and the filter box holding 4 entries.
    Started s("[General]\nprisoten=ja\n", false);
    ui::MainWindow& w = *s.form;
    expectCaptions(w, 0);
    EXPECT_TRUE(w.controls().slovenianAction->isChecked());
    EXPECT_EQ(w.controls().filterBox->count(), 4);
    s.show();  // the first activation applies the stored language, English by default
    expectCaptions(w, 2);
    w.controls().slovenianAction->trigger();
    expectCaptions(w, 1);
    EXPECT_TRUE(w.controls().slovenianAction->isChecked());
    EXPECT_FALSE(w.controls().englishAction->isChecked());
    // The flag is the string 0 while Slovenian is shown and 1 while English is.
    EXPECT_EQ(w.languageFlag(), QStringLiteral("0"));
    w.controls().englishAction->trigger();
    expectCaptions(w, 2);
    EXPECT_EQ(w.languageFlag(), QStringLiteral("1"));
    // Two Slovenian items share the accelerator I.
    w.controls().slovenianAction->trigger();
    // In Slovenian, Preveri ... na &internetu and &Izhod both answer to I, one written lower case
    // and one upper case.
    EXPECT_TRUE(w.controls().updateAction->text().contains(QStringLiteral("&i")));
    EXPECT_TRUE(w.controls().exitAction->text().startsWith(QStringLiteral("&I")));
}

TEST(Language, HelpAndAboutTextsAreExactInBothLanguages)
{
    Started s;
    ui::MainWindow& w = *s.form;
    // The triggers come in a fixed order, so the four recorded messages are Slovenian help,
    // Slovenian about, English help and English about; the index checks below rest on that order.
    w.controls().slovenianAction->trigger();
    w.controls().helpAction->trigger();
    w.controls().aboutAction->trigger();
    w.controls().englishAction->trigger();
    w.controls().helpAction->trigger();
    w.controls().aboutAction->trigger();
    ASSERT_EQ(s.dialogs.messages.size(), 4);
    EXPECT_EQ(
        s.dialogs.messages[0],
        lines({"Dobrodošli v program Ondrilo 1.41!", "",
               "Program vam naredi spletno stran, v kateri so povezave na vse datoteke v imeniku, ki ste ga izbrali. ",
               "", "1. Izberite imenik, v katerem so želene datoteke.",
               "Če želite, da je v povezavi navedena polna pot do datoteke (npr. za CD-ROM), odklikajte 'Uporabi polno "
               "pot'.",
               "Če želite, da se vam shranijo tudi povezave do vseh datotek v podimenikih, odklikajte 'Vključi "
               "podimenike'.",
               "2. Kliknite gumb 'Dodaj povezave'. Posamezno vrstico lahko zbrišete tako, da jo kliknete in pritisnete "
               "tipko 'Delete'.",
               "3. Kliknite na gumb 'Shrani', da boste datoteko shranili.",
               "4. Če ste si premislili, kliknite na gumb 'Očisti seznam' in začnite znova. To naredite tudi, ko imate "
               "namen začeti graditi novo indeksno datoteko.",
               "", "Veliko veselja pri uporabi programa!!!"}));
    EXPECT_EQ(
        s.dialogs.messages[1],
        lines({"Ondrilo 1.41", "Avtorske pravice (c) 2026 Velkaro. Vse pravice pridržane.",
               "        [ondrilo@velkaro.example]", "", "",
               "Program vam naredi spletno stran, v kateri so povezave na vse datoteke v imeniku, ki ste ga izbrali. ",
               "Za več informacij poglejte na spletno stran programa: ", "https://www.velkaro.example/ondrilo/", "",
               "Ta program je zastonj."}));
    EXPECT_EQ(
        s.dialogs.messages[2],
        lines({"Welcome to Ondrilo 1.41!", "",
               "The program creates a HTML file which includes the links to all files in the directory you selected.",
               "", "1. Select the directory, in which the files are.",
               "If you want your HTML file to include the path to your files (e.g. for a CD-ROM), check the 'Full "
               "path' checkbox.",
               "If you want your HTML file include a link to all the files in the subdirectories, check the 'Include "
               "subdiredtories' checkbox.",
               "2. Click on the 'Add links to HTML' button. You can delete one line by selecting it and pressing the "
               "'Delete' button on your keyboard.",
               "3. Click on 'Finish && Save' button to save the contents of created file.",
               "4. If you changed your mind or just want to create another index file click on the 'Clear' button and "
               "start over.",
               "", "Enjoy!!!"}));
    EXPECT_EQ(
        s.dialogs.messages[3],
        lines(
            {"Ondrilo 1.41", "Copyright (c) 2026 Velkaro. All rights reserved.", "        [ondrilo@velkaro.example]",
             "", "",
             "The program creates a HTML file which includes the links to all the files in the directory you selected.",
             "", "For further information check out the programs home page:", "https://www.velkaro.example/ondrilo/",
             "", "This program is freeware."}));
    // As shown: one ampersand, one line per carriage return.
    const QString shown = ui::shownMessage(s.dialogs.messages[2]);
    EXPECT_TRUE(shown.contains(QStringLiteral("'Finish & Save'")));
    // The English help has 12 parts and so 11 carriage returns, and each of them becomes one line
    // break when shown.
    EXPECT_EQ(shown.count(QChar(u'\n')), 11);
}

// English is already the language shown here, so triggering it leaves the filter alone; only the
// switch to Slovenian resets it to the first entry and refills the pane.
TEST(Language, SwitchingToTheOtherLanguageResetsTheFilterTheSameOneKeepsIt)
{
    test::TempTree t;
    t.file("a.htm");
    t.file("b.txt");
    Started s;
    ui::MainWindow& w = *s.form;
    w.directoryPane().setDirectory(t.root());
    // Entry 2 is the text filter; its mask *.txt leaves b.txt as the only entry in the pane.
    w.filterBox().choose(2);
    EXPECT_EQ(w.filePane().entries(), std::vector<std::string>{"b.txt"});
    w.controls().englishAction->trigger();
    EXPECT_EQ(w.controls().filterBox->currentIndex(), 2);
    EXPECT_EQ(w.filePane().mask(), "*.txt");
    w.controls().slovenianAction->trigger();
    EXPECT_EQ(w.controls().filterBox->currentIndex(), 0);
    EXPECT_EQ(w.controls().filterBox->itemText(2), QStringLiteral("Tekst (*.txt)"));
    // Back at entry 0 the mask *.* lets both files through again, so the count goes from 1 to 2.
    EXPECT_EQ(w.filePane().mask(), "*.*");
    EXPECT_EQ(w.filePane().count(), 2u);
}

TEST(Language, StatusKeepsTheLanguageItWasWrittenInAndAnyFlagButZeroIsEnglish)
{
    Started s;
    ui::MainWindow& w = *s.form;
    w.controls().slovenianAction->trigger();
    // The status is written in the language shown at the moment of writing; the switch to English
    // below does not rewrite it.
    w.controls().clearButton->click();
    EXPECT_EQ(w.statusText(), QString::fromUtf8("Seznam očiščen."));
    w.controls().englishAction->trigger();
    EXPECT_EQ(w.statusText(), QString::fromUtf8("Seznam očiščen."));
    // Each of 2, the empty string, 00 and 1 makes the next status English: only the exact string 0
    // selects Slovenian, as languageOf shows below.
    for (const char* flag : {"2", "", "00", "1"}) {
        w.setLanguageFlag(QString::fromUtf8(flag));
        w.controls().clearButton->click();
        EXPECT_EQ(w.statusText(), QStringLiteral("List cleared.")) << flag;
    }
    EXPECT_EQ(ui::languageOf(QStringLiteral("0")), ui::Language::Slovenian);
}

TEST(Language, AScreenReaderHearsWhatEachPartIsInTheLanguageShown)
{
    Started s;
    ui::MainWindow& w = *s.form;
    const ui::Controls& c = w.controls();
    // Reads the accessible name a screen reader would announce, or the text (none) when the object
    // has no accessible interface, so a missing interface fails the comparison rather than
    // crashing.
    const auto heard = [](QObject* object) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
        return face ? face->text(QAccessible::Name) : QStringLiteral("(none)");
    };
    const struct {
        QObject* part;
        const char* english;
        const char* slovenian;
    } parts[] = {
        {c.addLinksButton, "Add links to HTML", "Dodaj povezave"},  // a caption is its own name
        {c.fullPathBox, "Use full path", "Uporabi polno pot"},
        {c.pageView, "Page", "Stran"},
        {c.directoryView, "Directories", "Imeniki"},
        {c.driveBox, "Drives", "Pogoni"},  // not the entry shown, which is the box's value
        {c.filterBox, "File type", "Vrsta datotek"},
        {w.statusBar(), "Status bar", "Vrstica stanja"},
        {c.creditPanel, "Velkaro", "Velkaro"},  // the fixed panels keep their texts
    };
    // The first pass checks the starting English names; the second triggers Slovenian first and
    // checks every name again.
    for (const bool slovenian : {false, true}) {
        if (slovenian)
            c.slovenianAction->trigger();
        for (const auto& p : parts)
            EXPECT_EQ(heard(p.part), QString::fromUtf8(slovenian ? p.slovenian : p.english)) << p.english;
        // The status line and the progress are named by what they say: with
        // no name of their own, a label tells a screen reader each new text.
        c.clearButton->click();
        EXPECT_EQ(heard(c.statusPanel), QString::fromUtf8(slovenian ? "Seznam očiščen." : "List cleared."));
        // Both panels keep an empty accessible name, so what is heard falls back to the label's
        // current text and changes with every new status.
        for (QLabel* panel : {c.statusPanel, c.progressPanel}) {
            EXPECT_TRUE(panel->accessibleName().isEmpty()) << panel->accessibleName().toStdString();
            EXPECT_EQ(heard(panel), panel->text());
        }
        // The filter box reports its current entry as its value, the combo box role, and the popup
        // list view as its single child.
        QAccessibleInterface* filter = QAccessible::queryAccessibleInterface(c.filterBox);
        EXPECT_EQ(filter->text(QAccessible::Value), c.filterBox->currentText());
        EXPECT_EQ(filter->role(), QAccessible::ComboBox);
        ASSERT_EQ(filter->childCount(), 1);
        EXPECT_EQ(filter->child(0)->object(), c.filterBox->view());
    }
}
