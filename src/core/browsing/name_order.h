#pragma once
// The order of names in the panes. The window sorts in the user's locale;
// core itself knows no locale, so the order is a service of the host.

#include <string>
#include <vector>

namespace ondrilo::core {

class NameOrder {
public:
    virtual ~NameOrder() = default;
    // Sorts case-insensitively, ties broken by the exact bytes.
    virtual void sort(std::vector<std::string>& names) const = 0;
};

// ASCII letters folded, then the bytes: the order of a host without a locale.
class ByteNameOrder final : public NameOrder {
public:
    void sort(std::vector<std::string>& names) const override;
};

}  // namespace ondrilo::core
