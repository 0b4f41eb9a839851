#pragma once
// The html5 page: a head with its style and a small script (a filter box,
// a sort control and folders that fold, all of which only add to a page
// that works without them), a body of lines each of which is one whole
// element, so any one of them may be deleted, and a tail that closes what
// the head opened. Every text on it is UTF-8.

#include "core/position.h"
#include "core/reading/read_start.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrilo::core {

// What the html5 page says in the interface's language, and how it reads
// a title that declares no encoding of its own.
struct PageLanguage {
    std::string code = "en";                // the page's lang
    std::string legacyEncoding = "CP1252";  // as iconv names it: what a browser assumes here
    char decimalMark = '.';
    std::string filter = "Filter";
    std::string sortBy = "Sort by";
    std::string asListed = "as listed";
    std::string byName = "name";
    std::string byTitle = "title";
    std::string bySize = "size (largest first)";
    std::string byDate = "date (newest first)";
};

namespace html5 {

// The head's lines whose content a finish rewrites, by position.
inline constexpr Position kTitleSlot = 5;
inline constexpr Position kBodySlot = 9;
inline constexpr Position kHeadingSlot = 10;

std::vector<std::string> pageHead(const PageLanguage& language, std::string_view heading);
// `text`: HTML text already (see titleText).
std::string titleLine(std::string_view text);
// The background picture's text as the classic page takes it, as a CSS
// background.
std::string bodyLine(std::string_view picture);
std::string headingLine(std::string_view heading);
std::string tailLine(std::string_view homePage, std::string_view programVersion, const PageLanguage& language);

std::string sectionLine(std::string_view path);

// A size in binary units: 512 B, 1.5 KiB, 12 KiB, 3.4 MiB, ... GiB, TiB.
std::string sizeText(off_t size, char decimalMark);
// The local time of `t`: as a page shows it ("2026-12-17 13:51") and as
// <time datetime> holds it, with its offset ("2026-12-17T13:51:09+01:00").
std::string shownTime(const timespec& t);
std::string machineTime(const timespec& t);
// <time datetime="machine">shown</time>
std::string timeElement(const timespec& t);

// The file lines of one directory: the link as the classic page makes it
// (its href is the same), the title or else the name as the link's text,
// the name beside a title, the size and the time of the last change.
class FileLines {
public:
    FileLines(std::string_view directory, const PageLanguage& language);
    // `prefix`: what stands before the name in the href: nothing, a way
    // relativePrefix() makes, or fullPrefix().
    std::string line(std::string_view prefix, std::string_view name, const std::optional<std::string>& title,
                     const FileFacts& facts) const;
    const std::string& fullPrefix() const { return fullPrefix_; }

private:
    std::string fullPrefix_;  // "file://" and the directory's escaped prefix
    char decimalMark_;
};

}  // namespace html5
}  // namespace ondrilo::core
