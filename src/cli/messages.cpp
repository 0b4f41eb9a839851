/*
 * Holds every message of ondrilo-index in Slovenian and English in one table and fills in its %1
 * to %4 placeholders. languageOfLocale picks the language from the environment. message finds the
 * id in the table, takes the text in that language and substitutes the caller's values. Callers
 * choose a Language once and then pass it with each message they ask for.
 */
#include "cli/messages.h"

#include <cstdlib>
#include <string_view>

namespace ondrilo::cli {
namespace {

// One row of the table: a message id with its two texts, both string literals, so the table itself
// can be constexpr.
struct Pair {
    Message id;
    const char* slovenian;
    const char* english;
};

// clang-format off
constexpr Pair kMessages[] = {
    {Message::Help,
     "Uporaba: %1 [MOŽNOST]... [IMENIK]\n"
     "Naredi spletno stran s povezavami na datoteke v IMENIKU (privzeto: trenutni imenik),\n"
     "enako stran, kot jo shrani okno programa Ondrilo.\n"
     "\n"
     "  -r, --recursive         vključi podimenike (po en razdelek za vsak imenik z datotekami;\n"
     "                          povezave imajo polno pot)\n"
     "  -f, --full-path         povezave s polno potjo (file://...)\n"
     "  -n, --no-titles         za besedilo povezav uporabi imena datotek, ne naslovov\n"
     "  -H, --heading=BESEDILO  naslov strani\n"
     "  -b, --background=SLIKA  slika za ozadje\n"
     "  -m, --mask=MASKA        samo datoteke, ki ustrezajo MASKI: vzorci z * in ?, ločeni s \";\"\n"
     "                          (privzeto: vse datoteke)\n"
     "  -o, --output=DATOTEKA   shrani stran v DATOTEKO (nikoli pol strani); brez tega na\n"
     "                          standardni izhod\n"
     "  -k, --keep-going        datoteko, ki je ni mogoče prebrati, javi in izpusti\n"
     "      --language=sl|en    jezik sporočil (privzeto: po jeziku okolja)\n"
     "  -q, --quiet             brez vrstice napredka\n"
     "  -h, --help              izpiše to pomoč\n"
     "  -V, --version           izpiše različico\n"
     "\n"
     "Izhodni status: 0 v redu; 1 napaka datoteke (nič ni zapisano); 2 napačna uporaba;\n"
     "3 stran zapisana brez datotek, ki jih ni bilo mogoče prebrati (--keep-going);\n"
     "130 ali 143 prekinjeno (nič ni zapisano).\n",
     "Usage: %1 [OPTION]... [DIRECTORY]\n"
     "Write an HTML page of links to the files in DIRECTORY (default: the working directory),\n"
     "the same page the Ondrilo window saves.\n"
     "\n"
     "  -r, --recursive         include subdirectories (one section for each directory that\n"
     "                          has files; links carry the full path)\n"
     "  -f, --full-path         links with the full path (file://...)\n"
     "  -n, --no-titles         use the file names as link texts, not the titles\n"
     "  -H, --heading=TEXT      the page's heading\n"
     "  -b, --background=IMAGE  the page's background picture\n"
     "  -m, --mask=MASK         only the files that match MASK: patterns with * and ?,\n"
     "                          separated by \";\" (default: every file)\n"
     "  -o, --output=FILE       save the page to FILE (never half a page); without it the page\n"
     "                          goes to standard output\n"
     "  -k, --keep-going        report a file that cannot be read and leave it out\n"
     "      --language=sl|en    the language of the messages (default: from the locale)\n"
     "  -q, --quiet             no progress line\n"
     "  -h, --help              print this help\n"
     "  -V, --version           print the version\n"
     "\n"
     "Exit status: 0 all well; 1 a file error (nothing is written); 2 a usage error;\n"
     "3 the page was written without files that could not be read (--keep-going);\n"
     "130 or 143 interrupted (nothing is written).\n"},
    {Message::TryHelp, "Poskusite '%1 --help' za več informacij.", "Try '%1 --help' for more information."},
    {Message::NoSuchDirectory, "imenik '%1' ne obstaja", "directory '%1' does not exist"},
    {Message::NotADirectory, "'%1' ni imenik", "'%1' is not a directory"},
    {Message::BadLanguage, "jezik je lahko sl ali en, ne '%1'", "the language is sl or en, not '%1'"},
    {Message::TooManyOperands, "preveč imenikov: '%1'", "more than one directory: '%1'"},
    {Message::FindingDirectories, "iščem imenike: %2", "finding directories: %2"},
    {Message::Progress, "%1 od %2 imenikov, %3 datotek, %4 s", "%1 of %2 directories, %3 files, %4 s"},
};
// clang-format on

}  // namespace

// The first variable that is set and not empty decides, and the later ones are not read: LC_ALL=C
// with LANG=sl_SI gives English. Only the first two characters count, so "sl_SI.UTF-8" and "sl"
// are Slovenian, while a one-character value such as "C" is English.
Language languageOfLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return std::string_view(value).substr(0, 2) == "sl" ? Language::Slovenian : Language::English;
    }
    // None of the three is set, or all are empty: English.
    return Language::English;
}

std::string message(Message id, Language language, const std::string& first, const std::string& second,
                    const std::string& third, const std::string& fourth)
{
    // An id missing from the table leaves the text empty, so the result is empty too.
    std::string text;
    for (const Pair& p : kMessages) {
        if (p.id == id)
            text = language == Language::Slovenian ? p.slovenian : p.english;
    }
    // Plain replacement: the values may hold "%" themselves.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only %1 to %4 are placeholders. Any other "%", such as "%5" or a "%" at the very end, is
        // copied as it is. Values are appended and never scanned again, so a directory named
        // "50%2" stays literal.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '4') {
            const std::string* values[] = {&first, &second, &third, &fourth};
            // The digit picks the argument: '3' - '1' is 2, the third value. Example: Progress
            // with "3", "10", "42", "1.5" gives "3 of 10 directories, 42 files, 1.5 s".
            // FindingDirectories uses only %2, so its first argument is ignored.
            out += *values[text[i + 1] - '1'];
            // Skips the digit, which was consumed together with the '%'.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace ondrilo::cli
