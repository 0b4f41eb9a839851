#pragma once
// The fixed frame of an index page: twelve head lines, three tail lines and
// the two head lines (body tag and heading) that a finish rewrites by position.

#include "core/position.h"

#include <string>
#include <string_view>
#include <vector>

namespace ondrilo::core {

inline constexpr Position kBodyTagSlot = 9;
inline constexpr Position kHeadingSlot = 10;

std::vector<std::string> pageHead(std::string_view heading);
std::vector<std::string> pageTail(std::string_view homePage, std::string_view programVersion);
std::string headingLine(std::string_view heading);
// The background picture's text may be a bare file name or a typed address:
// only the bytes that can never stand in an address are written as %XX.
std::string backgroundBodyTag(std::string_view picture);

}  // namespace ondrilo::core
