// Times each export with every kernel this processor runs, side by side,
// against the straightforward method (the literal reference on the C
// runtime's cos, sin and atan) in the same run, and prints how many times
// faster each is and the cycles each takes per window position: the sums add
// four products a position, so two adders of 256-bit vectors allow 0.5 cycles
// a position and of 512-bit vectors 0.25 (AMD's Zen, whose adders and
// multipliers are separate pipes). Intel's Skylake-family cores add and
// multiply on the same ports (0 and 1, fused for 512 bits, and 5 where a part
// has a second 512-bit unit): the seven operations a position there allow
// 0.875 cycles with AVX2 and 0.44 with AVX-512 on two 512-bit units, 0.875 on
// one. The inputs are a random walk with a
// fixed seed; each benchmark runs several times and the median is reported.
// The core clock for the cycles is measured here, on a chain of dependent
// integer additions (one cycle each), as hypervisors rarely lend the
// processor's counters.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/quorvane_benchmark [--benchmark_filter=PhasorIndicator]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/CoreClock.h"
#include "bench/MedianReporter.h"
#include "exports/IndicatorSeries.h"
#include "phasor/kernel/KnownAnswerCheck.h"
#include "phasor/kernel/PhasorKernel.h"
#include "tests/reference/ReferenceIndicators.h"
#include "tests/support/TestSeries.h"

namespace {

using quorvane::InstructionSet;

struct Shape {
  int32_t count;
  int32_t period;
  double target;  // PhasorIndicator's speedup to reach; 0 for none
};

// The targets are AVX-512's on a processor with full-width 512-bit adders.
const Shape kShapes[] = {{100000, 10, 45.0},   {100000, 20, 80.0},  {100000, 50, 140.0},
                         {100000, 200, 240.0}, {100000, 1500, 0.0}, {2000, 20, 85.0},
                         {500, 200, 0.0},      {20000, 2048, 0.0},  {20000, 5000, 0.0}};

using Series = void (*)(const float *, int32_t, int32_t, float *);

void ReferenceCyclePeriods(const float *input, int32_t period, int32_t count, float *output) {
  (void)reference::CyclePeriods(input, period, count, output);
}

using KernelSeries = void (*)(const float *, int32_t, int32_t, float *, InstructionSet);

struct Kernel {
  const char *name;
  InstructionSet set;
  bool usable;
  double limit;  // cycles per window position that the adders allow the sums
};

std::vector<Kernel> Kernels() {
  return {{"baseline", InstructionSet::Baseline, true, 1.0},
          {"AVX2", InstructionSet::Avx2, quorvane::Avx2Usable(), 0.5},
          {"AVX-512", InstructionSet::Avx512, quorvane::Avx512Usable(), 0.25},
          {"fastest", InstructionSet::Fastest, true, 0.0}};
}

struct Indicator {
  const char *name;
  Series reference;
  KernelSeries library;
};

const Indicator kIndicators[] = {
    {"PhasorIndicator", reference::PhasorIndicator, quorvane::WritePhasorIndicator},
    {"CyclePeriods", ReferenceCyclePeriods, quorvane::WriteCyclePeriods},
    {"TrendState", reference::TrendState, quorvane::WriteTrendState},
};

std::string Name(const std::string &indicator, const std::string &contender, const Shape &shape) {
  return indicator + "/" + contender + "/count:" + std::to_string(shape.count) +
         "/period:" + std::to_string(shape.period);
}

template <typename Run>
void Register(const std::string &name, Shape shape, Run run) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [run, shape](benchmark::State &state) {
                                 const std::vector<float> input = testseries::RandomWalk(shape.count, 42, 100.0, 1.0);
                                 std::vector<float> output(input.size());
                                 for (auto _ : state) {
                                   run(input.data(), shape.period, shape.count, output.data());
                                   benchmark::DoNotOptimize(output.data());
                                   benchmark::ClobberMemory();
                                 }
                                 state.SetItemsProcessed(state.iterations() * (shape.count - shape.period - 1));
                               })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<Kernel> kernels = Kernels();
  for (const Shape &shape : kShapes) {
    for (const Indicator &indicator : kIndicators) {
      Register(Name(indicator.name, "reference", shape), shape, indicator.reference);
      for (const Kernel &kernel : kernels) {
        if (!kernel.usable) continue;
        Register(Name(indicator.name, kernel.name, shape), shape,
                 [library = indicator.library, set = kernel.set](const float *input, int32_t period, int32_t count,
                                                                 float *output) {
                   library(input, period, count, output, set);
                 });
      }
    }
  }
  // The known-answer check that the first call of a process pays, once, for
  // each vector kernel it tries.
  for (const Kernel &kernel : kernels) {
    if (!kernel.usable || kernel.set == InstructionSet::Fastest || kernel.set == InstructionSet::Baseline) continue;
    benchmark::RegisterBenchmark((std::string("KnownAnswerCheck/") + kernel.name).c_str(),
                                 [set = kernel.set](benchmark::State &state) {
                                   const quorvane::PhasorKernel &checked = quorvane::SelectPhasorKernel(set, 0);
                                   for (auto _ : state) benchmark::DoNotOptimize(quorvane::PassesKnownAnswers(checked));
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double gigahertz = MeasuredCoreClock();

  std::printf(
      "\nAgainst the straightforward method on the C runtime's cos, sin and atan (median times, ms);\n"
      "cyc/pos: core cycles per window position at %.2f GHz (measured), against the adders' limit\n"
      "for the sums in brackets.\n",
      gigahertz);
  for (const Kernel &kernel : kernels) {
    if (!kernel.usable)
      std::printf("%s: not run, this processor or its operating system does not run it.\n", kernel.name);
  }
  std::printf("%-16s %7s %6s %10s", "export", "count", "period", "reference");
  for (const Kernel &kernel : kernels) {
    char heading[64];
    std::snprintf(
        heading, sizeof heading, "%s%s", kernel.name,
        kernel.limit > 0.0 ? (std::string(" [") + std::to_string(kernel.limit).substr(0, 4) + "]").c_str() : "");
    std::printf(" | %-25s", heading);
  }
  std::printf(" | %s\n", "target");
  for (const Shape &shape : kShapes) {
    for (const Indicator &indicator : kIndicators) {
      const auto reference = reporter.medians.find(Name(indicator.name, "reference", shape));
      if (reference == reporter.medians.end()) continue;  // filtered out
      std::printf("%-16s %7d %6d %10.3f", indicator.name, shape.count, shape.period, reference->second);
      const double positions = static_cast<double>(shape.count - shape.period - 1) * shape.period;
      double fastest = 0.0;
      for (const Kernel &kernel : kernels) {
        const auto time = reporter.medians.find(Name(indicator.name, kernel.name, shape));
        if (time == reporter.medians.end()) {
          std::printf(" | %-25s", "-");
          continue;
        }
        const double speedup = reference->second / time->second;
        const double cycles = time->second * 1e-3 * gigahertz * 1e9 / positions;
        std::printf(" | %7.3f %7.1fx %5.2f c/p", time->second, speedup, cycles);
        fastest = std::max(fastest, speedup);
      }
      if (shape.target > 0.0 && indicator.library == quorvane::WritePhasorIndicator) {
        std::printf(" | %.0fx: %s", shape.target, fastest >= shape.target ? "reached" : "missed");
      }
      std::printf("\n");
    }
  }
  for (const Kernel &kernel : kernels) {
    const auto check = reporter.medians.find(std::string("KnownAnswerCheck/") + kernel.name);
    if (check != reporter.medians.end()) {
      std::printf("The known-answer check of the %s kernel, once a process: %.1f us\n", kernel.name, check->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
