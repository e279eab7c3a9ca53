// The indicator series of a price table, and the CSV that shows them.
#ifndef QUORVANE_TOOLS_INDICATOR_TABLE_H
#define QUORVANE_TOOLS_INDICATOR_TABLE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "PriceTable.h"

namespace quorvane::tool {

struct IndicatorChoice {
  bool phasor = true;
  bool cyclePeriod = true;
  bool trendState = true;
};

// Whether the window of `period` prices ending at each index of a series
// holds only finite ones: where it does not, the library's values stand for
// no price a reader could use, and the command writes none. Takes the prices
// in order, oldest first.
class CleanWindows {
 public:
  explicit CleanWindows(int32_t period) : period_(period) {}
  // The next price; whether the window ending at it is clean.
  bool Next(float price) {
    if (!std::isfinite(price)) newestBad_ = index_;
    return index_++ - newestBad_ >= period_;
  }

 private:
  int64_t period_;
  int64_t index_ = 0;
  int64_t newestBad_ = -period_ - 1;  // no price before the first is missing
};

// The chosen series, in the file's order; NaN where the library leaves the
// warm-up unwritten, and where a row's window (the `period` prices ending at
// it, in time order) holds a missing or non-finite price: the library's value
// there stands for no price a reader of the file could use.
struct IndicatorSeries {
  std::vector<float> phasor, cyclePeriod, trendState;
};

// One series of prices. Prices newest first are reversed in place for the
// library, which takes them oldest first, and put back afterwards, as are
// the results.
IndicatorSeries ComputeIndicators(std::vector<float> &prices, int32_t period, IndicatorChoice choice, bool newestFirst);

// A table's series: with groups, each group's rows as a series of their own,
// in their order in the file.
IndicatorSeries ComputeIndicators(PriceTable &table, int32_t period, IndicatorChoice choice, bool newestFirst);

struct OutputFormat {
  char delimiter = ',';
  bool decimalComma = false;  // numbers written 101,25 (never with a comma delimiter)
};

// A header, then a row per price: the label fields, the price (empty where
// it is missing), and the chosen series. Numbers in their shortest form that
// reads back as the same float; no value as an empty field. Throws
// std::runtime_error, with the output's name and the system's reason, when
// the output cannot be written.
void WriteIndicatorTable(std::FILE *out, const std::string &outputName, const PriceTable &table, IndicatorChoice choice,
                         const IndicatorSeries &series, OutputFormat format = {});

// The same output a row at a time: the header row, and one row (values
// phasor, cycle period, trend state; NaN for no value) appended to `text`.
// AppendIndicatorRow returns where the row's numbers start in `text`.
void AppendHeaderRow(std::string &text, const PriceTable &layout, IndicatorChoice choice, char delimiter);
size_t AppendIndicatorRow(std::string &text, const std::string_view *labels, size_t labelCount, float price,
                          const float values[3], IndicatorChoice choice, OutputFormat format);

}  // namespace quorvane::tool

#endif
