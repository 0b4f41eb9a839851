/*
 * Turns catalogue texts into QString for the window and composes the longer messages: the left-out
 * report, the help and the about text. Catalogue texts come as UTF-8 bytes and are filled with
 * their values as bytes. The help and about lines live in tables here, and their %1 and %2 are
 * replaced literally. Every composed message joins its lines with a single carriage return.
 */
#include "ui/texts.h"

#include "text/left_out_notice.h"
#include "text/text_codec.h"

#include <QStringList>

#include <array>
#include <utility>
#include <vector>

namespace ondrilo::ui {
namespace {

// clang-format off
// The help text, line by line: Slovenian, English.
const std::array<std::pair<const char*, const char*>, 12> kHelp = {{
    {"Dobrodošli v program Ondrilo %1!",
     "Welcome to Ondrilo %1!"},
    {"", ""},
    {"Program vam naredi spletno stran, v kateri so povezave na vse datoteke v imeniku, ki ste ga izbrali. ",
     "The program creates a HTML file which includes the links to all files in the directory you selected."},
    {"", ""},
    {"1. Izberite imenik, v katerem so želene datoteke.",
     "1. Select the directory, in which the files are."},
    {"Če želite, da je v povezavi navedena polna pot do datoteke (npr. za CD-ROM), odklikajte 'Uporabi polno pot'.",
     "If you want your HTML file to include the path to your files (e.g. for a CD-ROM), check the 'Full path' checkbox."},
    {"Če želite, da se vam shranijo tudi povezave do vseh datotek v podimenikih, odklikajte 'Vključi podimenike'.",
     "If you want your HTML file include a link to all the files in the subdirectories, check the 'Include subdiredtories' checkbox."},
    {"2. Kliknite gumb 'Dodaj povezave'. Posamezno vrstico lahko zbrišete tako, da jo kliknete in pritisnete tipko 'Delete'.",
     "2. Click on the 'Add links to HTML' button. You can delete one line by selecting it and pressing the 'Delete' button on your keyboard."},
    {"3. Kliknite na gumb 'Shrani', da boste datoteko shranili.",
     "3. Click on 'Finish && Save' button to save the contents of created file."},
    {"4. Če ste si premislili, kliknite na gumb 'Očisti seznam' in začnite znova. To naredite tudi, ko imate namen začeti graditi novo indeksno datoteko.",
     "4. If you changed your mind or just want to create another index file click on the 'Clear' button and start over."},
    {"", ""},
    {"Veliko veselja pri uporabi programa!!!",
     "Enjoy!!!"},
}};

// Shared by both about tables, so the contact line is the same in either language.
const char* const kContact = "        [ondrilo@velkaro.example]";

// Each language has its own about table; unlike the help, the two tables differ in length, with
// eleven English lines to ten Slovenian.
const std::vector<const char*> kAboutSlovenian = {
    "Ondrilo %1",
    "Avtorske pravice (c) 2026 Velkaro. Vse pravice pridržane.",
    kContact,
    "",
    "",
    "Program vam naredi spletno stran, v kateri so povezave na vse datoteke v imeniku, ki ste ga izbrali. ",
    "Za več informacij poglejte na spletno stran programa: ",
    "%2",
    "",
    "Ta program je zastonj.",
};

const std::vector<const char*> kAboutEnglish = {
    "Ondrilo %1",
    "Copyright (c) 2026 Velkaro. All rights reserved.",
    kContact,
    "",
    "",
    "The program creates a HTML file which includes the links to all the files in the directory you selected.",
    "",
    "For further information check out the programs home page:",
    "%2",
    "",
    "This program is freeware.",
};
// clang-format on

// Inserts the values by plain replacement: arg() would also read "%" in
// the values themselves.
QString fill(const char* line, const QString& first, const QString& second)
{
    // Example: "Ondrilo %1" with first "1.41" gives "Ondrilo 1.41"; with an empty second value any
    // %2 is removed.
    QString s = QString::fromUtf8(line);
    s.replace(QStringLiteral("%1"), first);
    s.replace(QStringLiteral("%2"), second);
    return s;
}

// The window's line for the count of each kind.
Text countLine(text::LeftOutNotice::Kind kind)
{
    using Kind = text::LeftOutNotice::Kind;
    // Each listed kind has its own line. Vanished breaks out to the return after the switch, so a
    // value outside the listed kinds also gets the vanished line.
    switch (kind) {
    case Kind::PastTheBound:
        return Text::LeftOutUnexpanded;
    case Kind::CannotBeEntered:
        return Text::LeftOutUnenterable;
    case Kind::Vanished:
        break;
    }
    return Text::LeftOutVanished;
}

}  // namespace

Language languageOf(const QString& languageFlag)
{
    // The flag goes to UTF-8 bytes and is decided by the text module's flag rule.
    return text::languageOfFlag(languageFlag.toStdString());
}

QString text(Text id, Language language)
{
    const std::string_view t = text::utf8(id, language);
    // Built from the view's size, so the text needs no terminating zero.
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

QString text(Text id, Language language, std::initializer_list<QString> values)
{
    // Each value becomes UTF-8, the filling is done on bytes by the text module, and the whole
    // result is decoded once.
    std::vector<std::string> bytes;
    for (const QString& v : values)
        bytes.push_back(v.toStdString());
    return QString::fromStdString(text::filled(text::utf8(id, language), bytes));
}

QString leftOutMessage(const core::LeftOut& leftOut, Language language)
{
    // Paths past the tenth are not listed; the notice counts them in morePaths.
    constexpr std::size_t kPathsShown = 10;
    const text::LeftOutNotice notice = text::leftOutNotice(leftOut, kPathsShown);
    const auto n = [](std::size_t count) { return QString::number(count); };
    QStringList lines{text(Text::LeftOutHeading, language)};
    bool pastTheBound = false;
    for (const auto& [kind, count] : notice.counts) {
        // Every count line is given the count and one more than the builder's kLastExpanded.
        lines << text(countLine(kind), language, {n(count), n(core::PageBuilder::kLastExpanded + 1)});
        // Remembered so the whole-tree hint comes once, after the paths, and only when some entry
        // was left out past the bound.
        pastTheBound = pastTheBound || kind == text::LeftOutNotice::Kind::PastTheBound;
    }
    lines << QString();
    // Each with the system's reason, where the sweep met one: "Too many open
    // files" tells the user what to mend.
    for (const text::LeftOutNotice::Path& path : notice.paths)
        lines << text::showBytes(path.reason.empty() ? path.path : path.path + ": " + path.reason);
    if (notice.morePaths > 0)
        lines << text(Text::AndMore, language, {n(notice.morePaths)});
    if (pastTheBound)
        lines << QString() << text(Text::LeftOutWholeTreeHint, language);
    return lines.join(QChar(u'\r'));
}

QString helpText(Language language, const QString& programVersion)
{
    QStringList lines;
    for (const auto& [slovenian, english] : kHelp)
        lines << fill(language == Language::Slovenian ? slovenian : english, programVersion, QString());
    return lines.join(QChar(u'\r'));
}

QString aboutText(Language language, const QString& programVersion, const QString& homePage)
{
    QStringList lines;
    // A whole table is chosen by language, with the version for %1 and the home page for %2.
    for (const char* line : language == Language::Slovenian ? kAboutSlovenian : kAboutEnglish)
        lines << fill(line, programVersion, homePage);
    return lines.join(QChar(u'\r'));
}

}  // namespace ondrilo::ui
