/*
 * Builds a mask from ';'-separated patterns and tests names against them, ignoring ASCII case. A
 * '*' or '*.*' segment makes every name match, and empty segments are dropped, so an empty text
 * matches no name at all.
 */
#include "core/reading/mask.h"

#include "core/ascii.h"

#include <algorithm>

namespace ondrilo::core {
namespace {

bool sameLetter(char a, char b)
{
    return asciiLower(static_cast<unsigned char>(a)) == asciiLower(static_cast<unsigned char>(b));
}

bool globMatch(std::string_view pattern, std::string_view name)
{
    // Iterative matching with one backtrack point: linear for ordinary masks.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || sameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

Mask::Mask(std::string_view text)
{
    while (true) {
        const auto semi = text.find(';');
        const std::string_view pattern = text.substr(0, semi);
        if (pattern == "*.*" || pattern == "*")
            all_ = true;
        else if (!pattern.empty())
            patterns_.emplace_back(pattern);
        if (semi == std::string_view::npos)
            break;
        text.remove_prefix(semi + 1);
    }
}

bool Mask::matches(std::string_view name) const
{
    if (all_)
        return true;
    return std::any_of(patterns_.begin(), patterns_.end(), [&](const std::string& p) { return globMatch(p, name); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLetter);
}

}  // namespace ondrilo::core
