/*
 * Every function here scans the rule table from its first row, so where rows share a name or mark
 * the earliest one wins.
 */
#include "prices/ThousandsMarks.h"

#include "prices/PriceFileRules.h"

namespace quorvane::tool {

std::string_view ThousandsMarkNamed(std::string_view name) {
  for (const rules::ThousandsMark &known : rules::kThousandsMarks) {
    if (known.name == name) return known.mark;
  }
  return {};
}

std::string ThousandsNameOf(std::string_view mark) {
  for (const rules::ThousandsMark &known : rules::kThousandsMarks) {
    if (known.mark == mark) return std::string(known.name);
  }
  return std::string(mark);
}

std::string ThousandsNames() {
  std::string names;
  for (const rules::ThousandsMark &known : rules::kThousandsMarks) {
    // The separator goes before each name but the first: a and b give "a, b".
    if (!names.empty()) names += ", ";
    names += known.name;
  }
  return names;
}

}  // namespace quorvane::tool
