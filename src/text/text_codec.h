#pragma once
// The one pair of conversions between the page's bytes and Qt's text.

#include "text/characters.h"

#include <QString>

#include <string>
#include <string_view>

namespace ondrilo::text {

// Bytes for display: UTF-8, with every byte that is not part of valid UTF-8
// shown as the Latin-1 character of that byte. Showing never changes bytes.
QString showBytes(std::string_view bytes);
// Text the user typed (a heading, a picture name) or that Qt gives as a
// file's path enters the program as UTF-8.
std::string typedBytes(const QString& text);

// A name or a page line on one row of a list: decoded, control characters
// (CR, LF, TAB and the others, DEL and the C1 controls that invalid bytes
// also become) and the Unicode line and paragraph separators shown as
// visible symbols, so a line never breaks the row; cut after about `limit`
// bytes with an ellipsis, so a line of a megabyte cannot freeze a list.
QString showOnOneRow(std::string_view bytes, std::size_t limit = 1000);

}  // namespace ondrilo::text
