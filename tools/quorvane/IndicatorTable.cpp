#include "IndicatorTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quorvane.h"

namespace quorvane::tool {

namespace {

using SeriesFunction = void (*)(const float *, int32_t, int32_t, float *);

void CyclePeriodsSeries(const float *input, int32_t period, int32_t count, float *output) {
  (void)CyclePeriods(input, period, count, output);
}

std::vector<float> Compute(SeriesFunction function, const std::vector<float> &oldestFirst, int32_t period,
                           bool newestFirst) {
  std::vector<float> series(oldestFirst.size(), std::numeric_limits<float>::quiet_NaN());
  function(oldestFirst.data(), period, static_cast<int32_t>(oldestFirst.size()), series.data());
  if (newestFirst) std::reverse(series.begin(), series.end());
  return series;
}

// A field as CSV writes it: quoted, with its quotes doubled, where it holds a
// comma, a quote or a line end.
void AppendField(std::string &row, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    row += text;
    return;
  }
  row += '"';
  for (char c : text) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

void AppendNumber(std::string &row, float value) {
  char text[32];
  // Every float is written in its shortest round-trip form. For whole numbers
  // below 100000 (every cycle period and trend state) that is the integer
  // itself, which is quicker to write as one; -0 keeps its sign.
  const bool smallWhole = std::fabs(value) < 1e5f && value == std::trunc(value) && !(value == 0.0f && std::signbit(value));
  const auto result = smallWhole ? std::to_chars(text, text + sizeof text, static_cast<int32_t>(value))
                                 : std::to_chars(text, text + sizeof text, value);
  row.append(text, result.ptr);
}

// The library writes only finite values: a NaN left in a series is a warm-up
// index, shown as an empty field.
void AppendValue(std::string &row, const std::vector<float> &series, size_t i) {
  row += ',';
  if (!std::isnan(series[i])) AppendNumber(row, series[i]);
}

}  // namespace

IndicatorSeries ComputeIndicators(const std::vector<float> &prices, int32_t period,
                                  IndicatorChoice choice, bool newestFirst) {
  if (prices.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::runtime_error("more rows than the library takes in one call (2147483647)");
  }
  std::vector<float> oldestFirst = prices;
  if (newestFirst) std::reverse(oldestFirst.begin(), oldestFirst.end());
  IndicatorSeries series;
  if (choice.phasor) series.phasor = Compute(PhasorIndicator, oldestFirst, period, newestFirst);
  if (choice.cyclePeriod) series.cyclePeriod = Compute(CyclePeriodsSeries, oldestFirst, period, newestFirst);
  if (choice.trendState) series.trendState = Compute(TrendState, oldestFirst, period, newestFirst);
  return series;
}

void WriteIndicatorTable(std::FILE *out, const PriceTable &table, IndicatorChoice choice,
                         const IndicatorSeries &series) {
  std::string text;
  text.reserve((1 << 20) + 4096);
  if (table.hasLabels) {
    AppendField(text, table.labelName);
    text += ',';
  }
  AppendField(text, table.priceName);
  if (choice.phasor) text += ",phasor";
  if (choice.cyclePeriod) text += ",cycle_period";
  if (choice.trendState) text += ",trend_state";
  text += '\n';

  auto flush = [&]() {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      throw std::runtime_error("cannot write the output");
    }
    text.clear();
  };
  for (size_t i = 0; i < table.prices.size(); ++i) {
    if (table.hasLabels) {
      AppendField(text, table.Label(i));
      text += ',';
    }
    AppendNumber(text, table.prices[i]);
    if (choice.phasor) AppendValue(text, series.phasor, i);
    if (choice.cyclePeriod) AppendValue(text, series.cyclePeriod, i);
    if (choice.trendState) AppendValue(text, series.trendState, i);
    text += '\n';
    if (text.size() > (1 << 20)) flush();
  }
  flush();
  if (std::fflush(out) != 0) throw std::runtime_error("cannot write the output");
}

}  // namespace quorvane::tool
