#pragma once
// The settings' text-to-integer rule.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ondrilo::core {

// Leading blanks skipped, an optional "+" or "-", then decimal digits, or
// hexadecimal digits after "$", "x" or "0x" (either case); the whole text
// must be used and the value must fit a signed 32-bit integer.
std::optional<std::int32_t> parseInteger(std::string_view text);

}  // namespace ondrilo::core
