// The quorvane command's own work next to the indicators' on a 10-million-row
// CSV file: parsing, computing all three series, and writing the output. The
// file is made in memory (a random walk with dates, fixed seed) and the
// output goes to /dev/null, so that the disk is not what is timed. The
// computation runs both ways in the same run: the command's one pass, and
// the three exports one after another (each working out the angle chain
// again); and the phasor alone both ways, by which the command takes one
// series from its export.
//
//   build/bench/bench/quorvane_tool_benchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "IndicatorTable.h"
#include "MedianReporter.h"
#include "PriceTable.h"
#include "quorvane.h"
#include "quorvane_stream.h"
#include "support/TestSeries.h"

namespace {

using namespace quorvane::tool;

constexpr int32_t kRows = 10000000;
constexpr int32_t kPeriod = 20;

// A bar a minute from 2000-01-01 00:00, rising all the way (as the reader
// requires): ten million minutes run to 2019.
const std::string &CsvFile() {
  static const std::string file = [] {
    const std::vector<float> prices = testseries::RandomWalk(kRows, 42, 100.0, 0.5);
    std::string text = "date,close\n";
    char row[64];
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0;
    for (int32_t i = 0; i < kRows; ++i) {
      std::snprintf(row, sizeof row, "%04d-%02d-%02d %02d:%02d,%.2f\n", year, month, day, hour, minute,
                    static_cast<double>(prices[static_cast<size_t>(i)]));
      text += row;
      if (++minute < 60) continue;
      minute = 0;
      if (++hour < 24) continue;
      hour = 0;
      const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
      const int days[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      if (++day <= days[month - 1]) continue;
      day = 1;
      if (++month <= 12) continue;
      month = 1;
      ++year;
    }
    return text;
  }();
  return file;
}

PriceTable &Table() {
  static PriceTable table = ReadPriceTable(CsvFile(), "bench.csv", ReadOptions{});
  return table;
}

void SetRows(benchmark::State &state) {
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["rows"] = kRows;
}

void Parse(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadPriceTable(CsvFile(), "bench.csv", ReadOptions{}));
  SetRows(state);
}

void ComputeAllThree(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(ComputeIndicators(Table().prices, kPeriod, {}, false));
  SetRows(state);
}

// The baseline: the chosen exports, each over the whole series, and the
// windows with a hole in them cleared, as the command did before it took the
// three series from one pass.
IndicatorSeries WithTheExports(const std::vector<float> &prices, IndicatorChoice choice) {
  IndicatorSeries series;
  const auto count = static_cast<int32_t>(prices.size());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  if (choice.phasor) {
    series.phasor.assign(prices.size(), nan);
    PhasorIndicator(prices.data(), kPeriod, count, series.phasor.data());
  }
  if (choice.cyclePeriod) {
    series.cyclePeriod.assign(prices.size(), nan);
    (void)CyclePeriods(prices.data(), kPeriod, count, series.cyclePeriod.data());
  }
  if (choice.trendState) {
    series.trendState.assign(prices.size(), nan);
    TrendState(prices.data(), kPeriod, count, series.trendState.data());
  }
  CleanWindows clean(kPeriod);
  for (size_t i = 0; i < prices.size(); ++i) {
    if (clean.Next(prices[i])) continue;
    for (std::vector<float> *s : {&series.phasor, &series.cyclePeriod, &series.trendState}) {
      if (!s->empty()) (*s)[i] = nan;
    }
  }
  return series;
}

void ComputeWithTheExports(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(WithTheExports(Table().prices, {}));
  SetRows(state);
}

// The phasor alone from one pass of a fresh stream, the way the command
// takes two or three series: against its export, the way it takes one.
std::vector<float> PhasorByOnePass(const std::vector<float> &prices) {
  const int32_t size = QuorvaneStreamStateSize(kPeriod);
  std::vector<double> memory((static_cast<size_t>(size) + sizeof(double) - 1) / sizeof(double));
  std::vector<float> phasor(prices.size(), std::numeric_limits<float>::quiet_NaN());
  QuorvaneStreamInit(memory.data(), size, kPeriod);
  QuorvaneStreamPushMany(memory.data(), prices.data(), static_cast<int32_t>(prices.size()), phasor.data(), nullptr,
                         nullptr);
  return phasor;
}

void ComputePhasor(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(PhasorByOnePass(Table().prices));
  SetRows(state);
}

void ComputePhasorWithTheExport(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<float> phasor(Table().prices.size(), std::numeric_limits<float>::quiet_NaN());
    PhasorIndicator(Table().prices.data(), kPeriod, static_cast<int32_t>(phasor.size()), phasor.data());
    benchmark::DoNotOptimize(phasor);
  }
  SetRows(state);
}

void Write(benchmark::State &state) {
  const IndicatorSeries series = ComputeIndicators(Table().prices, kPeriod, {}, false);
  std::FILE *sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) WriteIndicatorTable(sink, "/dev/null", Table(), {}, series);
  std::fclose(sink);
  SetRows(state);
}

}  // namespace

int main(int argc, char **argv) {
  for (auto [name, function] :
       {std::pair{"parse", Parse}, std::pair{"compute", ComputeAllThree},
        std::pair{"compute with the exports", ComputeWithTheExports}, std::pair{"phasor by one pass", ComputePhasor},
        std::pair{"phasor by its export", ComputePhasorWithTheExport}, std::pair{"write", Write}}) {
    benchmark::RegisterBenchmark(name, function)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  (void)Table();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double parse = reporter.medians["parse"], compute = reporter.medians["compute"],
               write = reporter.medians["write"];
  if (parse > 0 && compute > 0 && write > 0) {
    std::printf("\n%d rows, period %d, all three series (median seconds):\n", kRows, kPeriod);
    std::printf("  parse   %6.3f s  %5.1f M rows/s\n", parse, kRows / parse / 1e6);
    std::printf("  compute %6.3f s  %5.1f M rows/s\n", compute, kRows / compute / 1e6);
    std::printf("  write   %6.3f s  %5.1f M rows/s\n", write, kRows / write / 1e6);
    std::printf("  the command's own work (parse + write) is %.2fx the computation\n", (parse + write) / compute);
  }
  const double exports = reporter.medians["compute with the exports"];
  const double phasor = reporter.medians["phasor by one pass"];
  const double phasorExport = reporter.medians["phasor by its export"];
  if (compute > 0 && exports > 0 && phasor > 0 && phasorExport > 0) {
    std::printf("\nthe series, one pass against the exports one after another (median seconds):\n");
    std::printf("  all three  %6.3f s against %6.3f s: %.2fx faster\n", compute, exports, exports / compute);
    std::printf("  the phasor alone %6.3f s against %6.3f s: %.2fx (the command takes one series from its export)\n",
                phasor, phasorExport, phasorExport / phasor);
    // The same bits both ways, checked on the benchmark's own input.
    const IndicatorSeries onePass = ComputeIndicators(Table().prices, kPeriod, {}, false);
    const IndicatorSeries threePasses = WithTheExports(Table().prices, {});
    auto same = [](const std::vector<float> &a, const std::vector<float> &b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                                [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; });
    };
    const bool identical = same(onePass.phasor, threePasses.phasor) &&
                           same(onePass.cyclePeriod, threePasses.cyclePeriod) &&
                           same(onePass.trendState, threePasses.trendState);
    std::printf("  the same bits both ways: %s\n", identical ? "yes" : "NO");
  }
  benchmark::Shutdown();
  return 0;
}
