/*
 * ByteNameOrder compares names byte by byte after asciiLower. On a common prefix, the shorter name
 * comes first, and the exact bytes break ties. So "B" precedes "b", and "ab" precedes "AB c".
 */
#include "core/browsing/name_order.h"

#include "core/ascii.h"

#include <algorithm>

namespace ondrilo::core {

void ByteNameOrder::sort(std::vector<std::string>& names) const
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const auto n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = asciiLower(static_cast<unsigned char>(a[i]));
            const auto y = asciiLower(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y;
        }
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    });
}

}  // namespace ondrilo::core
