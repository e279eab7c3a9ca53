// The indicator series of a price table, and the CSV that shows them.
#ifndef QUORVANE_TOOLS_INDICATOR_TABLE_H
#define QUORVANE_TOOLS_INDICATOR_TABLE_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "PriceTable.h"

namespace quorvane::tool {

struct IndicatorChoice {
  bool phasor = true;
  bool cyclePeriod = true;
  bool trendState = true;
};

// The chosen series, in the file's order; NaN where the library leaves the
// warm-up unwritten. Prices newest first are reversed for the library, which
// takes them oldest first, and the results are reversed back.
struct IndicatorSeries {
  std::vector<float> phasor, cyclePeriod, trendState;
};

IndicatorSeries ComputeIndicators(const std::vector<float> &prices, int32_t period,
                                  IndicatorChoice choice, bool newestFirst);

// A header, then a row per price: the label when there is one, the price,
// and the chosen series. Numbers in their shortest form that reads back as
// the same float; the warm-up as empty fields. Throws std::runtime_error when
// the output cannot be written.
void WriteIndicatorTable(std::FILE *out, const PriceTable &table, IndicatorChoice choice,
                         const IndicatorSeries &series);

}  // namespace quorvane::tool

#endif
