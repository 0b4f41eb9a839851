#pragma once
// The panes' order of names in the user's locale: case-insensitive, with
// ties broken by the exact bytes so the order is always the same.

#include "core/name_order.h"

namespace ondrilo::ui {

class NameCollator final : public core::NameOrder {
public:
    void sort(std::vector<std::string>& names) const override;
};

}  // namespace ondrilo::ui
