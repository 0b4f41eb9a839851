#include "text/name_collator.h"

#include "text/characters.h"
#include "text/icu.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string_view>
#include <vector>

namespace ondrilo::text {
namespace {

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char32_t asciiLower(char32_t c)
{
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

bool isAlpha(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

bool isDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct LocaleId {
    std::string language;  // empty: the C locale
    std::string id;        // as ICU names it: "sl_SI", "sr_Latn_RS"
};

// A locale named as LANG names one, read as the window's toolkit reads it:
// the code set and the modifier ("sl_SI.UTF-8@euro") left out, "_" or "-"
// between the parts, any case. C and POSIX (C.UTF-8 too) are the C locale.
LocaleId localeId(std::string_view locale)
{
    locale = locale.substr(0, std::min(locale.find('.'), locale.find('@')));
    std::vector<std::string> parts(1);
    for (const char c : locale) {
        if (c == '_' || c == '-')
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    const std::string& language = parts.front();
    if (language.empty() || language == "c" || language == "posix" || !isAlpha(language))
        return {};
    LocaleId result{language, language};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string part = parts[i];
        if (part.size() == 4 && isAlpha(part)) {  // a script: "Latn"
            part[0] = static_cast<char>(part[0] - ('a' - 'A'));
        } else if ((part.size() == 2 && isAlpha(part)) || (part.size() == 3 && isDigits(part))) {  // a territory
            for (char& c : part)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
        } else {
            continue;
        }
        result.id += "_" + part;
    }
    return result;
}

// A collator ICU could not open this run: its names were put in their
// characters' order.
std::atomic<bool> collatorNotOpened{false};

// Set up as the window's toolkit sets up its collator for a
// case-insensitive order: case ignored (secondary strength), accents not,
// text normalised first, digits as characters, punctuation counted.
UCollator* openCollator(const icu::Collation& icu, const std::string& id)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = icu.open(id.c_str(), &status);
    // A locale ICU has no rules for gets its root order without failing:
    // a failure here is memory, or ICU's data missing.
    if (U_FAILURE(status)) {
        collatorNotOpened = true;
        return nullptr;
    }
    icu.setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    icu.setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    icu.setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    icu.setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        icu.close(collator);
        collatorNotOpened = true;
        return nullptr;
    }
    return collator;
}

char32_t folded(char32_t c, const icu::Common* icu)
{
    if (c < 0x80 || icu == nullptr)
        return asciiLower(c);
    return static_cast<char32_t>(icu->foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// The name as the collator reads it: its characters case-folded (a
// collator that ignores case still tells some folded pairs apart), in
// UTF-16.
std::u16string foldedText(std::string_view name, const icu::Common& icu)
{
    std::u16string text;
    text.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = folded(nextCharacter(name, i), &icu);
        if (c < 0x10000) {
            text.push_back(static_cast<char16_t>(c));
        } else {
            text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return text;
}

void appendUtf8(std::string& out, char32_t c)
{
    const auto byte = [&](char32_t b) { out.push_back(static_cast<char>(b)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
            byte(0x80 | (c & 0x3F));
    }
}

// The C locale's order compares the folded characters' code points: this
// key holds them as UTF-8, whose byte order is theirs.
std::string foldedCodePoints(std::string_view name, const icu::Common* icu)
{
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size();)
        appendUtf8(key, folded(nextCharacter(name, i), icu));
    return key;
}

std::string sortKey(const icu::Collation& icu, const UCollator* collator, const std::u16string& text)
{
    std::string key(16 + text.size() + text.size() / 4, '\0');
    for (;;) {
        const std::int32_t needed =
            icu.sortKey(collator, text.data(), static_cast<std::int32_t>(text.size()),
                        reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
        if (needed <= static_cast<std::int32_t>(key.size())) {
            key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);  // less its closing zero
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

// Sorts the names by compare(i, j) of their positions (less than, equal to
// or greater than zero), ties broken by the bytes.
template <typename Compare>
void sortByPosition(std::vector<std::string>& names, Compare compare)
{
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : names[a] < names[b];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

template <typename Key>
void sortByKeys(std::vector<std::string>& names, const std::vector<Key>& keys)
{
    sortByPosition(names, [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]); });
}

}  // namespace

std::string collationLocale()
{
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

std::optional<std::string> orderNotAsAsked()
{
    if (const char* why = icu::notLoaded())
        return std::string("ICU could not be loaded: ") + why;
    if (collatorNotOpened)
        return std::string("ICU could not open its collator");
    return std::nullopt;
}

NameCollator::NameCollator() : NameCollator(collationLocale()) {}

NameCollator::NameCollator(std::string locale) : locale_(std::move(locale)) {}

NameCollator::~NameCollator()
{
    if (collator_ != nullptr)
        icu::collation()->close(collator_);
}

const UCollator* NameCollator::collator() const
{
    std::call_once(opened_, [this] {
        const LocaleId locale = localeId(locale_);
        if (locale.language.empty())
            return;
        // A language the toolkit does not know gets the C locale's order
        // there; ICU's list of languages stands for its list here.
        const icu::Common* common = icu::common();
        if (common == nullptr || *common->iso3Language(locale.language.c_str()) == '\0')
            return;
        if (const icu::Collation* collation = icu::collation())
            collator_ = openCollator(*collation, locale.id);
    });
    return collator_;
}

void NameCollator::sort(std::vector<std::string>& names) const
{
    if (names.size() < 2)
        return;
    const UCollator* collator = this->collator();
    if (collator == nullptr) {
        // Names in ASCII, the usual, fold without ICU.
        const bool ascii = std::all_of(names.begin(), names.end(), [](const std::string& n) { return isAscii(n); });
        const icu::Common* folding = ascii ? nullptr : icu::common();
        std::vector<std::string> keys;
        keys.reserve(names.size());
        for (const auto& name : names)
            keys.push_back(foldedCodePoints(name, folding));
        sortByKeys(names, keys);
        return;
    }
    // A collator was opened, so ICU's two libraries are there.
    const icu::Common& common = *icu::common();
    const icu::Collation& collation = *icu::collation();
    // A large directory compares sort keys, made once per name; most hold
    // fewer names, which cost less to compare than to make keys for (ICU
    // compares Latin text fast: measured on names that share a start,
    // "page17.html", comparing wins up to about a hundred names, keys from
    // a few hundred). Both give the collator's one order.
    constexpr std::size_t kKeysFrom = 128;
    if (names.size() < kKeysFrom) {
        std::vector<std::u16string> texts;
        texts.reserve(names.size());
        for (const auto& name : names)
            texts.push_back(foldedText(name, common));
        sortByPosition(names, [&](std::size_t a, std::size_t b) {
            return static_cast<int>(collation.compare(collator, texts[a].data(),
                                                      static_cast<std::int32_t>(texts[a].size()), texts[b].data(),
                                                      static_cast<std::int32_t>(texts[b].size())));
        });
    } else {
        // Each name's text lives only while its key is made: a big
        // directory's memory is its keys alone.
        std::vector<std::string> keys;
        keys.reserve(names.size());
        for (const auto& name : names)
            keys.push_back(sortKey(collation, collator, foldedText(name, common)));
        sortByKeys(names, keys);
    }
}

}  // namespace ondrilo::text
