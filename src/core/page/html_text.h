#pragma once
// Text on the html5 page, which is UTF-8 throughout: bytes of no known
// encoding (a name, a path) made valid UTF-8, and a title's text, which is
// HTML already, made safe to stand as it is.

#include <string>
#include <string_view>

namespace ondrilo::core {

// The bytes as valid UTF-8: each byte that begins no valid sequence, and
// each character HTML forbids in a page (controls but tab, line feed, form
// feed and carriage return; noncharacters), becomes U+FFFD.
std::string validUtf8(std::string_view bytes);
// validUtf8, with & < > " as entities: a name or a path shown as text.
std::string htmlText(std::string_view bytes);
// A title's text (valid UTF-8, as validUtf8 makes it), as HTML text: runs
// of blanks, tabs, CR, LF and FF become one blank, trimmed; a complete
// character reference stands as it is, a bare "&" becomes "&amp;", and "<"
// and ">" are escaped.
std::string titleText(std::string_view utf8);
// Markup as text: the heading the user typed, without its tags, made a
// title's text.
std::string textOfMarkup(std::string_view bytes);

// Whether `name` (without "&" and ";") is one of HTML's named character
// references.
bool isEntityName(std::string_view name);

}  // namespace ondrilo::core
