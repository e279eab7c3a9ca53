#include "IndicatorTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "SystemErrors.h"
#include "quorvane.h"
#include "quorvane_stream.h"

namespace quorvane::tool {

namespace {

using SeriesFunction = void (*)(const float *, int32_t, int32_t, float *);

void CyclePeriodsSeries(const float *input, int32_t period, int32_t count, float *output) {
  (void)CyclePeriods(input, period, count, output);
}

void CheckCount(size_t count) {
  if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::runtime_error("more rows than the library takes in one call (2147483647)");
  }
}

// The chosen series of prices oldest first, from one pass over the angle
// chain where more than one is chosen.
//
// Each of the three exports works out the whole angle chain again from the
// start; a stream's PushMany works it out once and writes all three series
// from it, with the exports' bits (the stream library's own contract, and the
// golden output, hold it to that). So a fresh stream, given the whole series
// in one call, is the one-pass batch computation: no batch entry of its own
// is needed, and the exports' fixed table stays as it is. One series alone
// goes to its export, which is quicker than a pass that works out all three
// (the tool benchmark times both), as does a period longer than a stream
// takes. The state (about 24 bytes a sample of the window) is allocated once
// and set up again for every series of a table.
class SeriesComputer {
 public:
  SeriesComputer(int32_t period, IndicatorChoice choice) : period_(period), choice_(choice) {
    const int chosen = int{choice.phasor} + int{choice.cyclePeriod} + int{choice.trendState};
    stateSize_ = chosen > 1 ? QuorvaneStreamStateSize(period) : 0;
    if (stateSize_ > 0) {
      state_.reset(new double[(static_cast<size_t>(stateSize_) + sizeof(double) - 1) / sizeof(double)]);
    }
  }

  // Prices oldest first in, series oldest first out: the library's values,
  // and NaN where the window of `period` prices ending at an index holds a
  // price that is not finite. Unchosen outputs may be null.
  void ComputeChosenSeries(const float *prices, size_t count, float *phasor, float *cyclePeriod, float *trendState) {
    CheckCount(count);
    const auto n = static_cast<int32_t>(count);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float *const outputs[] = {choice_.phasor ? phasor : nullptr, choice_.cyclePeriod ? cyclePeriod : nullptr,
                              choice_.trendState ? trendState : nullptr};
    for (float *output : outputs) {
      if (output != nullptr) std::fill(output, output + count, nan);
    }
    if (count == 0) return;
    if (state_ != nullptr) {
      if (QuorvaneStreamInit(state_.get(), stateSize_, period_) != 1) {
        throw std::logic_error("the stream library refused a state of its own size");
      }
      (void)QuorvaneStreamPushMany(state_.get(), prices, n, outputs[0], outputs[1], outputs[2]);
    } else {
      const SeriesFunction functions[] = {PhasorIndicator, CyclePeriodsSeries, TrendState};
      for (int s = 0; s < 3; ++s) {
        if (outputs[s] != nullptr) functions[s](prices, period_, n, outputs[s]);
      }
    }
    CleanWindows clean(period_);
    for (size_t i = 0; i < count; ++i) {
      if (clean.Next(prices[i])) continue;
      for (float *output : outputs) {
        if (output != nullptr) output[i] = nan;
      }
    }
  }

 private:
  int32_t period_;
  IndicatorChoice choice_;
  int32_t stateSize_;
  std::unique_ptr<double[]> state_;  // the stream's, aligned for a double; null where the exports run
};

void Allocate(IndicatorSeries &series, IndicatorChoice choice, size_t count) {
  if (choice.phasor) series.phasor.resize(count);
  if (choice.cyclePeriod) series.cyclePeriod.resize(count);
  if (choice.trendState) series.trendState.resize(count);
}

float *DataOrNull(std::vector<float> &v) { return v.empty() ? nullptr : v.data(); }

// A field as CSV writes it: quoted, with its quotes doubled, where it holds
// the delimiter, a quote or a line end.
void AppendField(std::string &row, std::string_view text, char delimiter) {
  const char special[] = {delimiter, '"', '\r', '\n', '\0'};
  if (text.find_first_of(special) == std::string_view::npos) {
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

void AppendNumber(std::string &row, float value, bool decimalComma) {
  char text[32];
  // Every float is written in its shortest round-trip form. For whole numbers
  // below 100000 (every cycle period and trend state) that is the integer
  // itself, which is quicker to write as one; -0 keeps its sign.
  const bool smallWhole =
      std::fabs(value) < 1e5f && value == std::trunc(value) && !(value == 0.0f && std::signbit(value));
  const auto result = smallWhole ? std::to_chars(text, text + sizeof text, static_cast<int32_t>(value))
                                 : std::to_chars(text, text + sizeof text, value);
  if (decimalComma) std::replace(text, result.ptr, '.', ',');
  row.append(text, result.ptr);
}

// A NaN is no value: an empty field.
void AppendValue(std::string &row, float value, char delimiter, bool decimalComma) {
  row += delimiter;
  if (!std::isnan(value)) AppendNumber(row, value, decimalComma);
}

// One output row, for the whole table and for a row at a time alike:
// labelCount fields from nextLabel(), the price (empty where it is missing),
// and the chosen series' values. Returns where the price starts in `row`.
template <typename NextLabel>
size_t AppendRow(std::string &row, size_t labelCount, NextLabel &&nextLabel, float price, float phasor,
                 float cyclePeriod, float trendState, IndicatorChoice choice, char delimiter, bool decimalComma) {
  for (size_t k = 0; k < labelCount; ++k) {
    AppendField(row, nextLabel(), delimiter);
    row += delimiter;
  }
  const size_t numbers = row.size();
  if (!std::isnan(price)) AppendNumber(row, price, decimalComma);
  if (choice.phasor) AppendValue(row, phasor, delimiter, decimalComma);
  if (choice.cyclePeriod) AppendValue(row, cyclePeriod, delimiter, decimalComma);
  if (choice.trendState) AppendValue(row, trendState, delimiter, decimalComma);
  row += '\n';
  return numbers;
}

}  // namespace

IndicatorSeries ComputeIndicators(std::vector<float> &prices, int32_t period, IndicatorChoice choice,
                                  bool newestFirst) {
  CheckCount(prices.size());
  IndicatorSeries series;
  Allocate(series, choice, prices.size());
  if (newestFirst) std::reverse(prices.begin(), prices.end());
  SeriesComputer(period, choice)
      .ComputeChosenSeries(prices.data(), prices.size(), DataOrNull(series.phasor), DataOrNull(series.cyclePeriod),
                           DataOrNull(series.trendState));
  if (newestFirst) {
    std::reverse(prices.begin(), prices.end());
    for (std::vector<float> *s : {&series.phasor, &series.cyclePeriod, &series.trendState}) {
      std::reverse(s->begin(), s->end());
    }
  }
  return series;
}

IndicatorSeries ComputeIndicators(PriceTable &table, int32_t period, IndicatorChoice choice, bool newestFirst) {
  if (table.groups.empty()) return ComputeIndicators(table.prices, period, choice, newestFirst);
  IndicatorSeries series;
  Allocate(series, choice, table.rows());
  // Each group's rows, gathered oldest first, computed, and put back in place.
  std::vector<uint32_t> first(table.groupCount + 1, 0);
  for (uint32_t group : table.groups) ++first[group + 1];
  for (uint32_t g = 0; g < table.groupCount; ++g) first[g + 1] += first[g];
  std::vector<uint32_t> rows(table.rows());
  {
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (size_t i = 0; i < table.rows(); ++i) rows[next[table.groups[i]]++] = static_cast<uint32_t>(i);
  }
  std::vector<float> prices, phasor, cyclePeriod, trendState;
  SeriesComputer computer(period, choice);
  for (uint32_t g = 0; g < table.groupCount; ++g) {
    const size_t count = first[g + 1] - first[g];
    CheckCount(count);
    const uint32_t *members = rows.data() + first[g];
    prices.resize(count);
    for (std::vector<float> *s : {&phasor, &cyclePeriod, &trendState}) s->resize(count);
    for (size_t k = 0; k < count; ++k) prices[newestFirst ? count - 1 - k : k] = table.prices[members[k]];
    computer.ComputeChosenSeries(prices.data(), count, phasor.data(), cyclePeriod.data(), trendState.data());
    for (size_t k = 0; k < count; ++k) {
      const size_t at = newestFirst ? count - 1 - k : k;
      if (choice.phasor) series.phasor[members[k]] = phasor[at];
      if (choice.cyclePeriod) series.cyclePeriod[members[k]] = cyclePeriod[at];
      if (choice.trendState) series.trendState[members[k]] = trendState[at];
    }
  }
  return series;
}

void AppendHeaderRow(std::string &text, const PriceTable &layout, IndicatorChoice choice, char delimiter) {
  for (const std::string &name : layout.labelNames) {
    AppendField(text, name, delimiter);
    text += delimiter;
  }
  AppendField(text, layout.priceName, delimiter);
  for (auto [chosen, name] : {std::pair{choice.phasor, "phasor"}, std::pair{choice.cyclePeriod, "cycle_period"},
                              std::pair{choice.trendState, "trend_state"}}) {
    if (!chosen) continue;
    text += delimiter;
    text += name;
  }
  text += '\n';
}

size_t AppendIndicatorRow(std::string &text, const std::string_view *labels, size_t labelCount, float price,
                          const float values[3], IndicatorChoice choice, OutputFormat format) {
  size_t next = 0;
  return AppendRow(
      text, labelCount, [&] { return labels[next++]; }, price, values[0], values[1], values[2], choice,
      format.delimiter, format.decimalComma && format.delimiter != ',');
}

void WriteIndicatorTable(std::FILE *out, const std::string &outputName, const PriceTable &table, IndicatorChoice choice,
                         const IndicatorSeries &series, OutputFormat format) {
  const char delimiter = format.delimiter;
  const bool decimalComma = format.decimalComma && delimiter != ',';
  std::string text;
  text.reserve((1 << 20) + 4096);
  AppendHeaderRow(text, table, choice, delimiter);

  auto flush = [&]() {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      throw CannotWrite(outputName);
    }
    text.clear();
  };
  LabelStore::Reader labels(table.labels);
  const size_t labelCount = table.labelNames.size();
  const float none = std::numeric_limits<float>::quiet_NaN();
  for (size_t i = 0; i < table.rows(); ++i) {
    AppendRow(
        text, labelCount, [&] { return labels.Next(); }, table.prices[i], choice.phasor ? series.phasor[i] : none,
        choice.cyclePeriod ? series.cyclePeriod[i] : none, choice.trendState ? series.trendState[i] : none, choice,
        delimiter, decimalComma);
    if (text.size() > (1 << 20)) flush();
  }
  flush();
  if (std::fflush(out) != 0) throw CannotWrite(outputName);
}

}  // namespace quorvane::tool
