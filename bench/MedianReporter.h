// A console reporter that also keeps each benchmark's median time, so that a
// benchmark program can print its ratios after the run.
#ifndef QUORVANE_BENCH_MEDIAN_REPORTER_H
#define QUORVANE_BENCH_MEDIAN_REPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  MedianReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.aggregate_name == "median") medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // By the name the benchmark was registered under, in the benchmark's time unit.
  std::map<std::string, double> medians;
};

#endif
