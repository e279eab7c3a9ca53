// The grouping marks --thousands takes, by the names a user types: the one
// place that looks them up in the rule table (kThousandsMarks of
// PriceFileRules.h, from tools/price-file-rules.json).
#ifndef QUORVANE_PRICES_THOUSANDS_MARKS_H
#define QUORVANE_PRICES_THOUSANDS_MARKS_H

#include <string>
#include <string_view>

namespace quorvane::tool {

// The mark (UTF-8) that a name stands for; empty for a name no mark has.
std::string_view ThousandsMarkNamed(std::string_view name);

// The name --thousands knows a mark by; the mark itself where no name has it.
std::string ThousandsNameOf(std::string_view mark);

// Every name, in the table's order, joined by ", ", as a message lists them.
std::string ThousandsNames();

}  // namespace quorvane::tool

#endif
