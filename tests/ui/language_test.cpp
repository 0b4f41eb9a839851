#include "ui_support.h"

#include "ui/texts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

using namespace ondrilo;
using test::Started;

namespace {

struct Captions {
    const char* control;
    std::function<QString(ui::TForm1&)> caption;
    const char* slovenian;
    const char* english;
    const char* layout;
};

const std::vector<Captions>& captionTable()
{
    static const std::vector<Captions> table = {
        {"Button1", [](ui::TForm1& w) { return w.Button1->text(); }, "Dodaj povezave", "Add links to HTML", "Dodaj povezave"},
        {"Button2", [](ui::TForm1& w) { return w.Button2->text(); }, "Shrani", "Finish && Save", "Shrani"},
        {"Button3", [](ui::TForm1& w) { return w.Button3->text(); }, "Očisti seznam", "Clear the list", "Očisti seznam"},
        {"CheckBox1", [](ui::TForm1& w) { return w.CheckBox1->text(); }, "Uporabi polno pot", "Use full path", "Polna pot"},
        {"CheckBox2", [](ui::TForm1& w) { return w.CheckBox2->text(); }, "Slika za ozadje:", "Background image:", "Slika za ozadje:"},
        {"CheckBox3", [](ui::TForm1& w) { return w.CheckBox3->text(); }, "Vključi podimenike", "Include subdirectories", "Vključi podimenike"},
        {"CheckBox4", [](ui::TForm1& w) { return w.CheckBox4->text(); }, "Prezri naslov, uporabi ime", "Ignore title, use filename", "Prezri naslov, uporabi ime"},
        {"Label1", [](ui::TForm1& w) { return w.Label1->text(); }, "Naslov:", "Title:", "Naslov:"},
        {"M1", [](ui::TForm1& w) { return w.M1->text(); }, "&Datoteka", "&File", "File"},
        {"M2", [](ui::TForm1& w) { return w.M2->text(); }, "&O programu", "&About", "About"},
        {"P1", [](ui::TForm1& w) { return w.P1->text(); }, "Preveri za novo verzijo na &internetu", "Check the &internet for program update", "Check the internet for program update"},
        {"P3", [](ui::TForm1& w) { return w.P3->text(); }, "&Pomoč", "&Help", "&Help"},
        {"P4", [](ui::TForm1& w) { return w.P4->text(); }, "&Osveži", "&Refresh", "Refresh"},
        {"P9", [](ui::TForm1& w) { return w.P9->text(); }, "&Izhod", "E&xit", "E&xit"},
    };
    return table;
}

void expectCaptions(ui::TForm1& w, int column)
{
    for (const auto& row : captionTable()) {
        const char* expected = column == 0 ? row.layout : column == 1 ? row.slovenian : row.english;
        EXPECT_EQ(row.caption(w), QString::fromUtf8(expected)) << row.control << " column " << column;
    }
    // These never change with the language.
    EXPECT_EQ(w.P2->text(), QStringLiteral("&Language"));
    EXPECT_EQ(w.SLO->text(), QStringLiteral("&Slovenian"));
    EXPECT_EQ(w.EN->text(), QStringLiteral("&English"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ondrilo"));
    EXPECT_EQ(w.P1->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    EXPECT_EQ(w.P9->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
}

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
    Started s("[General]\nprisoten=ja\n", false);
    ui::TForm1& w = *s.form;
    expectCaptions(w, 0);
    EXPECT_TRUE(w.SLO->isChecked());
    EXPECT_EQ(w.Filter1->count(), 4);
    s.show();  // the first activation applies the stored language, English by default
    expectCaptions(w, 2);
    w.SLO->trigger();
    expectCaptions(w, 1);
    EXPECT_TRUE(w.SLO->isChecked());
    EXPECT_FALSE(w.EN->isChecked());
    EXPECT_EQ(w.LanguageFlag, QStringLiteral("0"));
    w.EN->trigger();
    expectCaptions(w, 2);
    EXPECT_EQ(w.LanguageFlag, QStringLiteral("1"));
    // Two Slovenian items share the accelerator I.
    w.SLO->trigger();
    EXPECT_TRUE(w.P1->text().contains(QStringLiteral("&i")));
    EXPECT_TRUE(w.P9->text().startsWith(QStringLiteral("&I")));
}

TEST(Language, HelpAndAboutTextsAreExactInBothLanguages)
{
    Started s;
    ui::TForm1& w = *s.form;
    w.SLO->trigger();
    w.P3->trigger();
    w.M2->trigger();
    w.EN->trigger();
    w.P3->trigger();
    w.M2->trigger();
    ASSERT_EQ(s.dialogs.messages.size(), 4);
    EXPECT_EQ(s.dialogs.messages[0],
              lines({"Dobrodošli v program Ondrilo 1.41!", "",
                     "Program vam naredi spletno stran, v kateri so povezave na vse datoteke v imeniku, ki ste ga izbrali. ",
                     "", "1. Izberite imenik, v katerem so želene datoteke.",
                     "Če želite, da je v povezavi navedena polna pot do datoteke (npr. za CD-ROM), odklikajte 'Uporabi polno pot'.",
                     "Če želite, da se vam shranijo tudi povezave do vseh datotek v podimenikih, odklikajte 'Vključi podimenike'.",
                     "2. Kliknite gumb 'Dodaj povezave'. Posamezno vrstico lahko zbrišete tako, da jo kliknete in pritisnete tipko 'Delete'.",
                     "3. Kliknite na gumb 'Shrani', da boste datoteko shranili.",
                     "4. Če ste si premislili, kliknite na gumb 'Očisti seznam' in začnite znova. To naredite tudi, ko imate namen začeti graditi novo indeksno datoteko.",
                     "", "Veliko veselja pri uporabi programa!!!"}));
    EXPECT_EQ(s.dialogs.messages[1],
              lines({"Ondrilo 1.41", "Avtorske pravice (c) 2026 Velkaro. Vse pravice pridržane.",
                     "        [ondrilo@velkaro.example]", "", "",
                     "Program vam naredi spletno stran, v kateri so povezave na vse datoteke v imeniku, ki ste ga izbrali. ",
                     "Za več informacij poglejte na spletno stran programa: ", "https://www.velkaro.example/ondrilo/", "",
                     "Ta program je zastonj."}));
    EXPECT_EQ(s.dialogs.messages[2],
              lines({"Welcome to Ondrilo 1.41!", "",
                     "The program creates a HTML file which includes the links to all files in the directory you selected.",
                     "", "1. Select the directory, in which the files are.",
                     "If you want your HTML file to include the path to your files (e.g. for a CD-ROM), check the 'Full path' checkbox.",
                     "If you want your HTML file include a link to all the files in the subdirectories, check the 'Include subdiredtories' checkbox.",
                     "2. Click on the 'Add links to HTML' button. You can delete one line by selecting it and pressing the 'Delete' button on your keyboard.",
                     "3. Click on 'Finish && Save' button to save the contents of created file.",
                     "4. If you changed your mind or just want to create another index file click on the 'Clear' button and start over.",
                     "", "Enjoy!!!"}));
    EXPECT_EQ(s.dialogs.messages[3],
              lines({"Ondrilo 1.41", "Copyright (c) 2026 Velkaro. All rights reserved.", "        [ondrilo@velkaro.example]",
                     "", "",
                     "The program creates a HTML file which includes the links to all the files in the directory you selected.",
                     "", "For further information check out the programs home page:",
                     "https://www.velkaro.example/ondrilo/", "", "This program is freeware."}));
    // As shown: one ampersand, one line per carriage return.
    const QString shown = ui::shownMessage(s.dialogs.messages[2]);
    EXPECT_TRUE(shown.contains(QStringLiteral("'Finish & Save'")));
    EXPECT_EQ(shown.count(QChar(u'\n')), 11);
}

TEST(Language, SwitchingToTheOtherLanguageResetsTheFilterTheSameOneKeepsIt)
{
    test::TempTree t;
    t.file("a.htm");
    t.file("b.txt");
    Started s;
    ui::TForm1& w = *s.form;
    w.directoryPane().setDirectory(t.root());
    w.filterBox().choose(2);
    EXPECT_EQ(w.filePane().entries(), std::vector<std::string>{"b.txt"});
    w.EN->trigger();
    EXPECT_EQ(w.Filter1->currentIndex(), 2);
    EXPECT_EQ(w.filePane().mask(), "*.txt");
    w.SLO->trigger();
    EXPECT_EQ(w.Filter1->currentIndex(), 0);
    EXPECT_EQ(w.Filter1->itemText(2), QStringLiteral("Tekst (*.txt)"));
    EXPECT_EQ(w.filePane().mask(), "*.*");
    EXPECT_EQ(w.filePane().count(), 2u);
}

TEST(Language, StatusKeepsTheLanguageItWasWrittenInAndAnyFlagButZeroIsEnglish)
{
    Started s;
    ui::TForm1& w = *s.form;
    w.SLO->trigger();
    w.Button3->click();
    EXPECT_EQ(w.statusText(), QString::fromUtf8("Seznam očiščen."));
    w.EN->trigger();
    EXPECT_EQ(w.statusText(), QString::fromUtf8("Seznam očiščen."));
    for (const char* flag : {"2", "", "00", "1"}) {
        w.LanguageFlag = QString::fromUtf8(flag);
        w.Button3->click();
        EXPECT_EQ(w.statusText(), QStringLiteral("List cleared.")) << flag;
    }
    EXPECT_EQ(ui::languageOf(QStringLiteral("0")), ui::Language::Slovenian);
}
