/*
 * Holds every user-visible text in Slovenian and English in one constant table and chooses the
 * language from a stored flag or from the locale's environment variables. utf8 finds a text by a
 * linear search of the table and returns the column for the language. filled replaces %1 to %9
 * with positional values in a single left-to-right pass. The table holds string literals, so the
 * views that utf8 returns stay valid for the whole run.
 */
#include "text/catalogue.h"

#include <cstdlib>

namespace ondrilo::text {
namespace {

// One row of the table: the id it answers to and the same text in both languages, each a string
// literal with static lifetime.
struct Pair {
    // Lookup matches on this field, not on a row's position, so rows need not follow the enum's
    // order. An id with no row yields an empty text.
    Text id;
    const char* slovenian;
    const char* english;
};

// clang-format off
constexpr Pair kTexts[] = {
    {Text::AddLinksButton,     "Dodaj povezave",              "Add links to HTML"},
    {Text::FinishAndSaveButton, "Shrani",                      "Finish && Save"},
    {Text::ClearButton,        "Očisti seznam",               "Clear the list"},
    {Text::FullPathBox,        "Uporabi polno pot",           "Use full path"},
    {Text::BackgroundBox,      "Slika za ozadje:",            "Background image:"},
    {Text::SubdirectoriesBox,  "Vključi podimenike",          "Include subdirectories"},
    {Text::IgnoreTitlesBox,    "Prezri naslov, uporabi ime",  "Ignore title, use filename"},
    {Text::HeadingLabel,       "Naslov:",                     "Title:"},
    {Text::FileMenu,           "&Datoteka",                   "&File"},
    {Text::AboutMenu,          "&O programu",                 "&About"},
    {Text::UpdateItem,         "Preveri za novo verzijo na &internetu", "Check the &internet for program update"},
    {Text::HelpItem,           "&Pomoč",                      "&Help"},
    {Text::RefreshItem,        "&Osveži",                     "&Refresh"},
    {Text::ExitItem,           "&Izhod",                      "E&xit"},
    {Text::StopItem,           "&Ustavi pregled podimenikov", "&Stop the sweep"},
    {Text::WholeTreeItem,      "Preglej &vse podimenike, brez meje", "Sweep &every subdirectory, with no limit"},
    {Text::FilterList,
        "Vse datoteke (*.*)|*.*|HTML (*.htm, *.html)|*.htm*|Tekst (*.txt)|*.txt|Slike GIF (*.gif)|*.gif|Slike JPG (*.jpg)|*.jp*",
        "All files (*.*)|*.*|HTML (*.htm, *.html)|*.htm*|Text files(*.txt)|*.txt|GIF pictures(*.gif)|*.gif|JPG pictures(*.jpg)|*.jp*"},
    {Text::AddingLinks,        "Dodajam povezave",            "Adding links"},
    {Text::LinksAdded,         "Povezave dodane.",            "Links added."},
    {Text::FileSaved,          "Datoteka shranjena.",         "File saved."},
    {Text::ListCleared,        "Seznam očiščen.",             "List cleared."},
    {Text::SweepRunning,       "Pregled podimenikov še teče; ustavi ga tipka Esc.",
                               "A sweep is still running; Esc stops it."},
    {Text::StoppedFinding,     "Pregled ustavljen med iskanjem imenikov (najdenih: %1).",
                               "Sweep stopped while finding directories (%1 found)."},
    {Text::StoppedWriting,     "Pregled ustavljen pri imeniku %1 od %2 (povezav: %3).",
                               "Sweep stopped at directory %1 of %2 (%3 links)."},
    {Text::FindingDirectories, "Iščem imenike: %1",           "Finding directories: %1"},
    {Text::Progress,           "%1 od %2 imenikov, datotek: %3, %4 s", "%1 of %2 directories, %3 files, %4 s"},
    {Text::LeftOutHeading,     "Pregled podimenikov ni zajel vsega.", "The sweep left some directories out."},
    {Text::LeftOutUnexpanded,  "Imeniki za mejo %2 imenikov, katerih podimenikov ni na strani: %1",
                               "Directories past the limit of %2 whose subdirectories are not on the page: %1"},
    {Text::LeftOutUnenterable, "Podimeniki, ki jih ni mogoče odpreti: %1",
                               "Subdirectories that cannot be entered: %1"},
    {Text::LeftOutVanished,    "Imeniki, ki jih med pregledom ni bilo več mogoče odpreti: %1",
                               "Directories that could no longer be entered during the sweep: %1"},
    {Text::LeftOutWholeTreeHint, "Ukaz \"Preglej vse podimenike, brez meje\" v meniju zajame vse imenike.",
                               "\"Sweep every subdirectory, with no limit\" in the menu takes in every directory."},
    {Text::AndMore,            "in še %1",                    "and %1 more"},
    {Text::DirectoriesName,    "Imeniki",                     "Directories"},
    {Text::FilesName,          "Datoteke",                    "Files"},
    {Text::PageName,           "Stran",                       "Page"},
    {Text::PictureName,        "Slika za ozadje",             "Background image"},
    {Text::DrivesName,         "Pogoni",                      "Drives"},
    {Text::FilterName,         "Vrsta datotek",               "File type"},
    {Text::StatusBarName,      "Vrstica stanja",              "Status bar"},
    {Text::IndexHelp,
     "Uporaba: %1 [MOŽNOST]... [IMENIK]\n"
     "Naredi spletno stran s povezavami na datoteke v IMENIKU (privzeto: trenutni imenik),\n"
     "enako stran, kot jo shrani okno programa Ondrilo.\n"
     "\n"
     "  -r, --recursive         vključi podimenike (po en razdelek za vsak imenik z datotekami;\n"
     "                          povezave imajo polno pot); pregleda prvih 2001 imenikov in\n"
     "                          pove, koliko jih je izpustil\n"
     "  -w, --whole-tree        z -r: pregleda vse podimenike, brez meje\n"
     "  -f, --full-path         povezave s polno potjo (file://...)\n"
     "  -n, --no-titles         za besedilo povezav uporabi imena datotek, ne naslovov\n"
     "  -H, --heading=BESEDILO  naslov strani\n"
     "  -b, --background=SLIKA  slika za ozadje\n"
     "  -m, --mask=MASKA        samo datoteke, ki ustrezajo MASKI: vzorci z * in ?, ločeni s \";\"\n"
     "                          (privzeto: vse datoteke)\n"
     "  -o, --output=DATOTEKA   shrani stran v DATOTEKO (nikoli pol strani; sama sebe stran\n"
     "                          ne našteje); brez tega na standardni izhod\n"
     "      --relative          povezave glede na mapo, v katero gre stran (z -r brez polne\n"
     "                          poti); stran na standardnem izhodu velja v IMENIKU\n"
     "  -x, --exclude=VZOREC    izpusti datoteke in imenike (z vsem pod njimi), katerih ime\n"
     "                          ustreza VZORCU (z * in ?); lahko večkrat\n"
     "  -L, --max-depth=N       le N ravni pod IMENIKOM (0: samo IMENIK); velja kot -r\n"
     "      --format=OBLIKA     oblika strani: classic (privzeto, stran okna) ali html5 (imena,\n"
     "                          velikosti, datumi, iskanje, razvrščanje, zlaganje map; UTF-8)\n"
     "      --charset=IME       v glavo strani doda <META charset=\"IME\"> (s html5 le UTF-8, ki\n"
     "                          ga glava že navaja)\n"
     "  -k, --keep-going        datoteko, ki je ni mogoče prebrati, javi in izpusti\n"
     "      --language=sl|en    jezik sporočil (privzeto: po jeziku okolja)\n"
     "  -q, --quiet             brez vrstice napredka (opozorila ostanejo)\n"
     "  -h, --help              izpiše to pomoč\n"
     "  -V, --version           izpiše različico\n"
     "\n"
     "Izhodni status: 0 na strani je celo drevo; 1 napaka (nič ni zapisano); 2 napačna uporaba;\n"
     "3 stran je zapisana, a kaj je izpuščeno (datoteka z -k, imenik, ki ga ni mogoče odpreti,\n"
     "imeniki za mejo). SIGINT, SIGTERM in SIGHUP ustavijo delo: nič ni zapisano v DATOTEKO.\n",
     "Usage: %1 [OPTION]... [DIRECTORY]\n"
     "Write an HTML page of links to the files in DIRECTORY (default: the working directory),\n"
     "the same page the Ondrilo window saves.\n"
     "\n"
     "  -r, --recursive         include subdirectories (one section for each directory that\n"
     "                          has files; links carry the full path); sweeps the first 2001\n"
     "                          directories and says how many it left out\n"
     "  -w, --whole-tree        with -r: sweep every subdirectory, with no limit\n"
     "  -f, --full-path         links with the full path (file://...)\n"
     "  -n, --no-titles         use the file names as link texts, not the titles\n"
     "  -H, --heading=TEXT      the page's heading\n"
     "  -b, --background=IMAGE  the page's background picture\n"
     "  -m, --mask=MASK         only the files that match MASK: patterns with * and ?,\n"
     "                          separated by \";\" (default: every file)\n"
     "  -o, --output=FILE       save the page to FILE (never half a page; the page never lists\n"
     "                          itself); without it the page goes to standard output\n"
     "      --relative          links relative to the folder the page goes into (with -r,\n"
     "                          no full paths); a page on standard output works in DIRECTORY\n"
     "  -x, --exclude=PATTERN   leave out the files and directories (with all below them)\n"
     "                          whose names match PATTERN (with * and ?); may be repeated\n"
     "  -L, --max-depth=N       sweep only N levels below DIRECTORY (0: DIRECTORY alone);\n"
     "                          implies -r\n"
     "      --format=FORMAT     the page's format: classic (the default, the window's page) or\n"
     "                          html5 (names, sizes, dates, a filter, sorting, folders that fold;\n"
     "                          UTF-8)\n"
     "      --charset=NAME      add <META charset=\"NAME\"> to the page's head (with html5 only\n"
     "                          UTF-8, which its head names already)\n"
     "  -k, --keep-going        report a file that cannot be read and leave it out\n"
     "      --language=sl|en    the language of the messages (default: from the locale)\n"
     "  -q, --quiet             no progress line (warnings are still given)\n"
     "  -h, --help              print this help\n"
     "  -V, --version           print the version\n"
     "\n"
     "Exit status: 0 the whole tree is on the page; 1 a failure (nothing is written);\n"
     "2 a usage error; 3 the page was written but something was left out (a file with -k,\n"
     "a directory that cannot be entered, directories past the limit). SIGINT, SIGTERM and\n"
     "SIGHUP stop the run: nothing is written to FILE.\n"},
    {Text::TryHelp,            "Poskusite '%1 --help' za več informacij.", "Try '%1 --help' for more information."},
    {Text::NoSuchDirectory,    "imenik '%1' ne obstaja",      "directory '%1' does not exist"},
    {Text::NotADirectory,      "'%1' ni imenik",              "'%1' is not a directory"},
    {Text::BadLanguage,        "jezik je lahko sl ali en, ne '%1'", "the language is sl or en, not '%1'"},
    {Text::TooManyOperands,    "preveč imenikov: '%1'",       "more than one directory: '%1'"},
    {Text::UnknownOption,      "neznana možnost '%1'",        "unknown option '%1'"},
    {Text::NeedsValue,         "možnost '%1' potrebuje vrednost", "option '%1' needs a value"},
    {Text::LeftOutBecause,     "%1; izpuščen",                "%1; left out"},
    {Text::EmptyDirectory,     "ime imenika je prazno",       "the directory name is empty"},
    {Text::EmptyFileName,      "ime datoteke je prazno",      "the file name is empty"},
    {Text::AmbiguousOption,    "možnost '%1' ni enoznačna",   "option '%1' is ambiguous"},
    {Text::NoWorkingDirectory, "trenutnega imenika ni mogoče določiti: %1",
                               "cannot find the working directory: %1"},
    {Text::CannotEnter,        "imenika ni mogoče odpreti; izpuščen", "cannot enter the directory; left out"},
    {Text::PastTheBound,       "imeniki za mejo %2 imenikov niso pregledani (njihovih podimenikov ni na strani): %1; "
                               "vse pregleda --whole-tree",
                               "directories past the limit of %2 were not looked into (their subdirectories are not "
                               "on the page): %1; --whole-tree sweeps them all"},
    {Text::RelativeWithFullPath, "možnosti '--relative' in '--full-path' se izključujeta",
                                 "'--relative' and '--full-path' cannot be used together"},
    {Text::PatternWithSemicolon, "vsak '--exclude' ima en vzorec, brez ';': '%1'",
                                 "each '--exclude' takes one pattern, without ';': '%1'"},
    {Text::BadDepth,           "globina je celo število, 0 ali več, ne '%1'",
                               "the depth is a whole number, 0 or more, not '%1'"},
    {Text::BadCharset,         "ime nabora znakov ima le črke, števke in -_.:, ne '%1'",
                               "a character set's name has only letters, digits and -_.:, not '%1'"},
    {Text::RelativeLinksItem,  "Povezave &glede na mapo strani", "Links relative to the page's &folder"},
    {Text::Html5PageItem,      "Stran HTML&5",                "HTML&5 page"},
    {Text::NextPageHtml5,      "Naslednja stran bo stran HTML5.", "The next page will be an HTML5 page."},
    {Text::NextPageClassic,    "Naslednja stran bo klasična stran.", "The next page will be a classic page."},
    {Text::BadFormat,          "oblika strani je classic ali html5, ne '%1'",
                               "the page format is classic or html5, not '%1'"},
    {Text::CharsetNotUtf8,     "stran html5 je v UTF-8: '--charset=%1' ni mogoč",
                               "an html5 page is UTF-8: '--charset=%1' cannot be used with it"},
    {Text::PageFilter,         "Išči",                        "Filter"},
    {Text::PageSortBy,         "Razvrsti po",                 "Sort by"},
    {Text::PageAsListed,       "kot na seznamu",              "as listed"},
    {Text::PageByName,         "imenu",                       "name"},
    {Text::PageByTitle,        "naslovu",                     "title"},
    {Text::PageBySize,         "velikosti (največje najprej)", "size (largest first)"},
    {Text::PageByDate,         "datumu (najnovejše najprej)", "date (newest first)"},
};
// clang-format on

}  // namespace

// Only the exact string "0" means Slovenian; "1", an empty flag or any other value gives English,
// which matches the "1" default that StoredState::languageFlag supplies.
Language languageOfFlag(std::string_view flag)
{
    return flag == "0" ? Language::Slovenian : Language::English;
}

Language languageOfLocale()
{
    // Variables are tried in this order, LC_ALL first. The first one that is set and non-empty
    // decides, and later ones are not looked at even when it does not begin with "sl". With LC_ALL
    // unset, LC_MESSAGES="C" and LANG="sl_SI.UTF-8", the result is English, because LC_MESSAGES is
    // read first.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty value counts as unset. For a one-character value such as "C", substr(0, 2)
        // stops at the value's end and gives "C", which is not "sl".
        if (value && *value)
            return std::string_view(value).substr(0, 2) == "sl" ? Language::Slovenian : Language::English;
    }
    // With none of the three set, the messages are in English.
    return Language::English;
}

std::string_view utf8(Text id, Language language)
{
    // The first row whose id matches wins, so a duplicated id would leave the later row
    // unreachable.
    for (const Pair& p : kTexts) {
        // The const char* becomes a string_view over a literal that lives for the whole program,
        // so a caller may keep the view.
        if (p.id == id)
            return language == Language::Slovenian ? p.slovenian : p.english;
    }
    // An id absent from the table gives an empty view, and filled then produces an empty string
    // rather than failing.
    return {};
}

// Copies the pattern in one pass and replaces each %N, for N from 1 to 9, with values[N-1].
// Substituted values are appended and never scanned again, so a value holding "%1" stays literal.
// With the pattern "%1 of %2 directories" and {"3", "7"}, the result is "3 of 7 directories".
std::string filled(std::string_view pattern, const std::vector<std::string>& v)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // At the end the lookahead is NUL, so a trailing "%" fails the digit test and is copied as
        // it stands.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // Only one digit is read: "%10" is %1 followed by a literal 0. A % followed by 0 or by a
        // non-digit is copied literally, and so is that next character.
        if (pattern[i] == '%' && next >= '1' && next <= '9') {
            // The digit '1' maps to index 0 and '9' to index 8.
            const auto k = static_cast<std::size_t>(next - '1');
            // A placeholder with no matching value is dropped: with two values, "%3" adds nothing
            // to the output, and neither does its digit.
            if (k < v.size())
                out += v[k];
            // Skips the digit so that it is not copied after the substitution.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Looks the text up and fills it. With the default empty list, every %N in the text is removed and
// no value takes its place.
std::string filled(Text id, Language language, const std::vector<std::string>& values)
{
    return filled(utf8(id, language), values);
}

}  // namespace ondrilo::text
