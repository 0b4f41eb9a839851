// The order of names both front ends list a folder in: ICU's collator set up
// as the window's toolkit set up its own, checked against that toolkit's
// collator over a table of names that tell orders apart.

#include "text/name_collator.h"
#include "text/text_codec.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>

using ondrilo::text::collationLocale;
using ondrilo::text::NameCollator;
using Names = std::vector<std::string>;

namespace {

// The window's order as it was when Qt sorted: a QCollator of the locale,
// case-insensitive, over the names shown as text and case-folded, ties
// broken by the bytes; sort keys from 16 names, as then.
Names toolkitOrder(Names names, const char* locale)
{
    QCollator collator{QLocale(QString::fromLatin1(locale))};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> texts;
    for (const auto& name : names)
        texts.push_back(ondrilo::text::showBytes(name).toCaseFolded());
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    const auto tie = [&](int c, std::size_t a, std::size_t b) { return c != 0 ? c < 0 : names[a] < names[b]; };
    if (names.size() < 16) {
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return tie(collator.compare(texts[a], texts[b]), a, b); });
    } else {
        std::vector<QCollatorSortKey> keys;
        for (const auto& text : texts)
            keys.push_back(collator.sortKey(text));
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return tie(keys[a].compare(keys[b]), a, b); });
    }
    Names sorted;
    for (const std::size_t i : order)
        sorted.push_back(names[i]);
    return sorted;
}

Names sortedIn(Names names, const char* locale)
{
    NameCollator(locale).sort(names);
    return names;
}

// Case, accents, composed and decomposed letters, digits, punctuation,
// Slovenian, Czech, Swedish, Turkish and German letters, ligatures, other
// scripts, and bytes that are not UTF-8 (a Latin-1 é, a lone lead byte, an
// encoded surrogate, an overlong slash, 0xFF).
const Names kTrickyNames = {
    "a",
    "A",
    "b",
    "B",
    "\xC3\xA1",
    "\xC3\x81",
    "\xC3\xA4",
    "a\xCC\x88",
    "\xC3\xA0",
    "c",
    "C",
    "\xC4\x8D",
    "\xC4\x8C",
    "\xC4\x87",
    "ch",
    "Ch",
    "d",
    "h",
    "i",
    "s",
    "\xC5\xA1",
    "\xC5\xA0",
    "z",
    "\xC5\xBE",
    "\xC5\xBD",
    "\xC3\x9F",
    "ss",
    "st",
    "SS",
    "\xC3\xA5",
    "\xC3\xB6",
    "o",
    "\xC3\xB8",
    "\xC3\xB1",
    "n",
    "1",
    "10",
    "2",
    "a1",
    "a10",
    "a2",
    "a b",
    "a-b",
    "a_b",
    "a.b",
    "a,b",
    "ab",
    "#x",
    "(x)",
    "_x",
    "~x",
    "x",
    "file.txt",
    "File.TXT",
    "file-2.txt",
    "\xCE\xA9",
    "\xCF\x89",
    "\xE6\x97\xA5\xE6\x9C\xAC",
    "\xD0\x96",
    "\xD0\xB6",
    "\xC4\xB0",
    "\xC4\xB1",
    "I",
    "\xC7\x85",
    "\xE2\x85\xA3",
    "\xE2\x84\xAA",
    "k",
    "\xC2\xB5",
    "\xCE\xBC",
    "\xF0\x9F\x98\x80",
    "caf\xE9",
    "caf\xC3\xA9",
    "cafe\xCC\x81",
    "cafe",
    "a\xCC\x82\xCC\xA3",
    "a\xCC\xA3\xCC\x82",
    "\xE1\xBA\xAD",
    "a\xCC\xA3",
    "\xFF",
    "\xC3",
    "\xC3x",
    "\xED\xA0\x80",
    "\xC0\xAF",
    "Zebra",
    "zebra",
    "\xC3\x86"
    "ble",
    "aeble",
    "\xC4\x90",
    "dz",
    "lj",
    "\xC7\x89",
};

// Locales as LANG names them: the C ones, real ones, the same one spelled
// otherwise, a modifier the toolkit ignores, and a language it does not know.
const char* const kLocales[] = {
    "C",           "C.UTF-8",     "POSIX",           "en_US.UTF-8", "en_GB",
    "sl_SI.UTF-8", "sl",          "SL-si.utf8@euro", "de_DE.UTF-8", "de_CH",
    "sv_SE.UTF-8", "cs_CZ.UTF-8", "es_ES.UTF-8",     "da_DK.UTF-8", "tr_TR.UTF-8",
    "hr_HR",       "ja_JP.UTF-8", "sr_RS@latin",     "xx_YY.UTF-8",
};

}  // namespace

TEST(NameOrder, SortsAsTheToolkitsCollatorDidInEveryLocale)
{
    // A folder of many names takes the sort keys' way, a handful of names
    // the comparisons'; each slice starts elsewhere in the table.
    Names many = kTrickyNames;
    for (const auto& name : kTrickyNames) {
        many.push_back(name + "1");
        many.push_back(name + ".TXT");
    }
    for (const char* locale : kLocales) {
        EXPECT_EQ(sortedIn(many, locale), toolkitOrder(many, locale)) << locale;
        EXPECT_EQ(sortedIn(kTrickyNames, locale), toolkitOrder(kTrickyNames, locale)) << locale;
        for (std::size_t from = 0; from + 7 <= kTrickyNames.size(); from += 3) {
            const Names few(kTrickyNames.begin() + static_cast<std::ptrdiff_t>(from),
                            kTrickyNames.begin() + static_cast<std::ptrdiff_t>(from + 7));
            EXPECT_EQ(sortedIn(few, locale), toolkitOrder(few, locale)) << locale << " from " << from;
        }
    }
}

TEST(NameOrder, SlovenianPutsCaronLettersAfterTheirBaseLetters)
{
    const Names words = {"\xC5\xBE"
                         "aba",
                         "zima",
                         "\xC5\xA1"
                         "ola",
                         "sova",
                         "\xC4\x8D"
                         "aj",
                         "cesta",
                         "tam",
                         "dom"};
    const struct {
        const char* locale;
        Names order;
    } cases[] = {
        // č, š and ž are letters of their own, after c, s and z.
        {"sl_SI.UTF-8",
         {"cesta",
          "\xC4\x8D"
          "aj",
          "dom", "sova",
          "\xC5\xA1"
          "ola",
          "tam", "zima",
          "\xC5\xBE"
          "aba"}},
        // English reads the caron as an accent: the letters after it decide.
        {"en_US.UTF-8",
         {"\xC4\x8D"
          "aj",
          "cesta", "dom",
          "\xC5\xA1"
          "ola",
          "sova", "tam",
          "\xC5\xBE"
          "aba",
          "zima"}},
        // The C locale's own order: by code points, every letter beyond
        // ASCII after z.
        {"C.UTF-8",
         {"cesta", "dom", "sova", "tam", "zima",
          "\xC4\x8D"
          "aj",
          "\xC5\xA1"
          "ola",
          "\xC5\xBE"
          "aba"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sortedIn(words, c.locale), c.order) << c.locale;
}

TEST(NameOrder, CaseIsIgnoredAndTiesAreBrokenByTheBytes)
{
    for (const char* locale : {"C", "en_US.UTF-8", "sl_SI.UTF-8"}) {
        EXPECT_EQ(sortedIn({"b", "B", "a.TXT", "A.txt", "a.txt"}, locale), (Names{"A.txt", "a.TXT", "a.txt", "B", "b"}))
            << locale;
        // Č and č alike, also beyond ASCII.
        EXPECT_EQ(sortedIn({"\xC4\x8D"
                            "b",
                            "\xC4\x8C"
                            "a"},
                           locale),
                  (Names{"\xC4\x8C"
                         "a",
                         "\xC4\x8D"
                         "b"}))
            << locale;
    }
}

TEST(NameOrder, BytesThatAreNotUtf8AreReadAsLatin1)
{
    // caf\xE9 is "café" in Latin-1: beside the UTF-8 "café", the bytes
    // break the tie (0xC3 before 0xE9).
    EXPECT_EQ(sortedIn({"cafz", "caf\xE9", "cafe", "caf\xC3\xA9"}, "en_US.UTF-8"),
              (Names{"cafe", "caf\xC3\xA9", "caf\xE9", "cafz"}));
    EXPECT_EQ(sortedIn({"cafz", "caf\xE9", "cafe", "caf\xC3\xA9"}, "C.UTF-8"),
              (Names{"cafe", "cafz", "caf\xC3\xA9", "caf\xE9"}));
}

TEST(NameOrder, DigitsAreCharactersAndPunctuationCounts)
{
    EXPECT_EQ(sortedIn({"a2", "a10", "a1"}, "en_US.UTF-8"), (Names{"a1", "a10", "a2"}));
    // Punctuation and blanks come before letters; they are not skipped.
    EXPECT_EQ(sortedIn({"ab", "a-b", "a b", "aa"}, "en_US.UTF-8"), (Names{"a b", "a-b", "aa", "ab"}));
}

TEST(NameOrder, TheCLocaleOrdersByCodePointsInAFolderOfAnySize)
{
    // U+FB01 (a ligature) before U+1F600 (a face), as their code points are.
    const Names few = {"\xF0\x9F\x98\x80", "\xEF\xAC\x81", "\xC3\xA9", "z"};
    const Names expected = {"z", "\xC3\xA9", "\xEF\xAC\x81", "\xF0\x9F\x98\x80"};
    EXPECT_EQ(sortedIn(few, "C"), expected);
    Names many = few;
    for (int i = 0; i < 200; ++i)
        many.push_back("a" + std::to_string(i));
    many = sortedIn(many, "C");
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), many.end() - 4));
}

TEST(NameOrder, NothingToOrderIsLeftAsItIs)
{
    for (Names names : {Names{}, Names{"\xC5\xBE"}}) {
        const Names before = names;
        NameCollator("sl_SI.UTF-8").sort(names);
        EXPECT_EQ(names, before);
    }
}

namespace {

// Sets the three variables for a test and puts back what was there.
class Environment {
public:
    Environment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const char* name : kNames) {
            const char* was = std::getenv(name);
            saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values)
            ::setenv(name, value, 1);
    }
    ~Environment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_COLLATE", "LANG", "LC_MESSAGES"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace

TEST(CollationLocale, IsLcAllThenLcCollateThenLangAndElseC)
{
    const struct {
        std::initializer_list<std::pair<const char*, const char*>> set;
        const char* locale;
    } cases[] = {
        {{}, "C"},
        {{{"LANG", "sl_SI.UTF-8"}}, "sl_SI.UTF-8"},
        {{{"LANG", "sl_SI.UTF-8"}, {"LC_COLLATE", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
        {{{"LANG", "sl_SI.UTF-8"}, {"LC_COLLATE", "de_DE.UTF-8"}, {"LC_ALL", "sv_SE.UTF-8"}}, "sv_SE.UTF-8"},
        // An empty variable counts as not set.
        {{{"LANG", "sl_SI.UTF-8"}, {"LC_ALL", ""}, {"LC_COLLATE", ""}}, "sl_SI.UTF-8"},
        {{{"LANG", ""}}, "C"},
        // The language of messages is not the order of names.
        {{{"LC_MESSAGES", "sl_SI.UTF-8"}}, "C"},
    };
    for (const auto& c : cases) {
        const Environment environment(c.set);
        EXPECT_EQ(collationLocale(), c.locale);
    }
}

TEST(CollationLocale, IsWhatTheDefaultOrderSortsIn)
{
    const Environment environment({{"LC_COLLATE", "sl_SI.UTF-8"}, {"LANG", "C.UTF-8"}});
    Names names = {"\xC4\x8D"
                   "aj",
                   "dom", "cesta"};
    NameCollator().sort(names);
    EXPECT_EQ(names, (Names{"cesta",
                            "\xC4\x8D"
                            "aj",
                            "dom"}));
}
