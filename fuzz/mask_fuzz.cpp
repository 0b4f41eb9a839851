// The mask matches what a plain recursive glob (* any run, ? one byte,
// ASCII letters without regard to case, ";" between patterns, "*.*" every
// name) matches. The input is the mask, a NUL, then the name.

#include "check.h"
#include "core/reading/mask.h"

#include <vector>

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Memoised, so a pattern of many stars stays quick.
bool glob(std::string_view p, std::string_view n, std::size_t i, std::size_t j, std::vector<signed char>& memo)
{
    signed char& known = memo[i * (n.size() + 1) + j];
    if (known >= 0)
        return known != 0;
    bool result;
    if (i == p.size())
        result = j == n.size();
    else if (p[i] == '*')
        result = glob(p, n, i + 1, j, memo) || (j < n.size() && glob(p, n, i, j + 1, memo));
    else
        result = j < n.size() && (p[i] == '?' || lower(p[i]) == lower(n[j])) && glob(p, n, i + 1, j + 1, memo);
    known = result ? 1 : 0;
    return result;
}

bool reference(std::string_view mask, std::string_view name)
{
    bool any = false;
    while (true) {
        const std::size_t semi = mask.find(';');
        const std::string_view pattern = mask.substr(0, semi);
        if (pattern == "*.*" || pattern == "*")
            return true;
        if (!pattern.empty()) {
            std::vector<signed char> memo((pattern.size() + 1) * (name.size() + 1), -1);
            any = any || glob(pattern, name, 0, 0, memo);
        }
        if (semi == std::string_view::npos)
            return any;
        mask.remove_prefix(semi + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzzBytes(data, size);
    const std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos || input.size() > 4096)
        return 0;
    const std::string_view mask = input.substr(0, nul), name = input.substr(nul + 1);
    FUZZ_CHECK(ondrilo::core::Mask(mask).matches(name) == reference(mask, name));
    return 0;
}
