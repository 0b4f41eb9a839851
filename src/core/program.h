#pragma once
// The program's version and home page, as the page's footer, the about box
// and the command line's --version show them.

#include <string_view>

namespace ondrilo::core {

inline constexpr std::string_view kProgramVersion = "1.41";
inline constexpr std::string_view kHomePage = "https://www.velkaro.example/ondrilo/";

}  // namespace ondrilo::core
