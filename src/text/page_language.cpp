#include "text/page_language.h"

namespace ondrilo::text {

core::PageLanguage pageLanguage(Language language)
{
    const auto word = [language](Text id) { return std::string(utf8(id, language)); };
    core::PageLanguage page;
    const bool slovenian = language == Language::Slovenian;
    page.code = slovenian ? "sl" : "en";
    // A browser's guess for a page without a declared encoding: Central
    // European where the interface is Slovenian, Western elsewhere.
    page.legacyEncoding = slovenian ? "CP1250" : "CP1252";
    page.decimalMark = slovenian ? ',' : '.';
    page.filter = word(Text::PageFilter);
    page.sortBy = word(Text::PageSortBy);
    page.asListed = word(Text::PageAsListed);
    page.byName = word(Text::PageByName);
    page.byTitle = word(Text::PageByTitle);
    page.bySize = word(Text::PageBySize);
    page.byDate = word(Text::PageByDate);
    return page;
}

}  // namespace ondrilo::text
