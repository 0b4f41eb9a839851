/*
 * Checks parseInteger against a table of text and expected value: signed decimals, hex with $, 0x
 * or X, both ends of the 32-bit range, and nullopt for anything else.
 */
#include "core/integer_text.h"

#include <gtest/gtest.h>

using ondrilo::core::parseInteger;

TEST(IntegerText, ConvertsByTheSettingsRule)
{
    // -2147483647 - 1 spells the minimum because the literal 2147483648 does not fit in an int.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"10", 10},
        {" 25", 25},
        {"-20", -20},
        {"+7", 7},
        {"$1F", 31},
        {"0x1f", 31},
        {"X1F", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"25 ", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parseInteger(text), value) << '"' << text << '"';
}
