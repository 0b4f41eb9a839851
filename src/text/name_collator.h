#pragma once
// The panes' order of names in the user's locale: case-insensitive, with
// ties broken by the exact bytes so the order is always the same. Both
// front ends sort with it, so the window and the command line list a
// folder alike; it needs no toolkit, only ICU, which it opens at the first
// names it has to order.

#include "core/browsing/name_order.h"

#include <mutex>
#include <optional>
#include <string>

struct UCollator;

namespace ondrilo::text {

// The collation locale as the environment names it and the window's
// toolkit reads it: LC_ALL, LC_COLLATE or LANG, the first one set and not
// empty; "C" when none is.
std::string collationLocale();

// Why names were put in another order than their locale's this run (ICU,
// needed for it, could not be loaded, or its collator not opened), or
// nothing: a command reports it, since the page is then not the one asked.
std::optional<std::string> orderNotAsAsked();

class NameCollator final : public core::NameOrder {
public:
    // In the environment's collation locale.
    NameCollator();
    // In a locale named as LANG names one ("sl_SI.UTF-8", "C").
    explicit NameCollator(std::string locale);
    ~NameCollator() override;
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    void sort(std::vector<std::string>& names) const override;

private:
    // Null for the C locale's own order.
    const UCollator* collator() const;

    std::string locale_;
    // Opened once, at the first sort: opening costs more than sorting a
    // directory, and a run that sorts nothing never loads ICU.
    mutable std::once_flag opened_;
    mutable UCollator* collator_ = nullptr;
};

}  // namespace ondrilo::text
