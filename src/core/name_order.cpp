/*
 * fold lowers ASCII A to Z only. The name sort and equalsIgnoringCase share it, so both agree on
 * which names differ only by case.
 */
#include "core/name_order.h"

#include <algorithm>

namespace ondrilo::core {
namespace {

unsigned char fold(unsigned char c)
{
    // Bytes from 0x80 up are left as they are, so non-ASCII letters are compared by their raw
    // bytes.
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

void ByteNameOrder::sort(std::vector<std::string>& names) const
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = fold(static_cast<unsigned char>(a[i]));
            const auto y = fold(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y;
        }
        // On a common prefix the shorter name comes first: "ab" before "abc".
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Lengths are compared first: "Readme" equals "README", but "Readme" and "Readme " differ.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return fold(static_cast<unsigned char>(x)) == fold(static_cast<unsigned char>(y));
           });
}

}  // namespace ondrilo::core
