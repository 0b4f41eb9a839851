#pragma once
// The panes' order of names in the user's locale: case-insensitive, with
// ties broken by the exact bytes so the order is always the same.

#include "core/browsing/name_order.h"

#include <memory>

class QCollator;

namespace ondrilo::text {

class NameCollator final : public core::NameOrder {
public:
    NameCollator();
    ~NameCollator() override;
    void sort(std::vector<std::string>& names) const override;

private:
    // Made once: opening a collator costs more than sorting a directory.
    std::unique_ptr<QCollator> collator_;
};

}  // namespace ondrilo::text
