// Times the library's arctangent (the two-, four- and eight-lane array
// functions, each where the processor runs it, and the scalar one) against a loop over the platform's std::atan on the
// same 4096 arguments, and the library's Cosine and Sine against std::cos and
// std::sin on 4096 phases; prints nanoseconds per value and how many times
// faster each is. The arguments mimic what the kernel passes: mostly |x| in
// [0, 20], one in eight spread logarithmically up to 10^6. The cosines and
// sines in lanes (each instruction set the processor runs) are timed against
// a loop over the scalar CosineAndSine on the reference phases of a window of
// 4096 positions, per argument (a cosine and a sine). Fixed seed; each
// benchmark runs several times and the median is reported.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/quorvane_arctangent_benchmark
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "math/CorrectlyRoundedMath.h"
#include "phasor/ReferenceWave.h"

namespace {

constexpr int32_t kValues = 4096;

std::vector<double> Arguments() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> x(kValues);
  for (double &v : x) {
    const double magnitude = (random() % 8 == 0) ? std::pow(10.0, 6.0 * unit(random)) : 20.0 * unit(random);
    v = (random() & 1) ? -magnitude : magnitude;
  }
  return x;
}

std::vector<double> Phases() {
  std::mt19937_64 random(8);
  std::uniform_real_distribution<double> unit(0.0, 6.283185307);
  std::vector<double> x(kValues);
  for (double &v : x) v = unit(random);
  return x;
}

// Every phase of one window, as the reference waves take them.
std::vector<double> ReferencePhases() {
  std::vector<double> x(kValues);
  for (int32_t q = 1; q <= kValues; ++q) x[static_cast<size_t>(q - 1)] = quorvane::ReferencePhase(q, kValues);
  return x;
}

typedef void (*Batch)(const double *, double *, int32_t);

// Both values of each argument, the sines into a buffer of their own.
double gSines[kValues];
void ScalarCosinesAndSines(const double *x, double *cosine, int32_t n) {
  for (int32_t i = 0; i < n; ++i) quorvane::math::CosineAndSine(x[i], cosine[i], gSines[i]);
  benchmark::DoNotOptimize(gSines);
}
template <quorvane::math::CosinesAndSinesFunction Lanes>
void CosinesAndSines(const double *x, double *cosine, int32_t n) {
  Lanes(x, cosine, gSines, n);
  benchmark::DoNotOptimize(gSines);
}

void PlatformAtan(const double *x, double *result, int32_t n) {
  for (int32_t i = 0; i < n; ++i) result[i] = std::atan(x[i]);
}
void LibraryAtan(const double *x, double *result, int32_t n) {
  for (int32_t i = 0; i < n; ++i) result[i] = quorvane::math::Arctangent(x[i]);
}
void PlatformCos(const double *x, double *result, int32_t n) {
  for (int32_t i = 0; i < n; ++i) result[i] = std::cos(x[i]);
}
void LibraryCos(const double *x, double *result, int32_t n) {
  for (int32_t i = 0; i < n; ++i) result[i] = quorvane::math::Cosine(x[i]);
}
void PlatformSin(const double *x, double *result, int32_t n) {
  for (int32_t i = 0; i < n; ++i) result[i] = std::sin(x[i]);
}
void LibrarySin(const double *x, double *result, int32_t n) {
  for (int32_t i = 0; i < n; ++i) result[i] = quorvane::math::Sine(x[i]);
}

struct Contender {
  const char *name;
  Batch batch;
};

struct Group {
  const char *name;
  std::vector<double> (*arguments)();
  Contender platform;
  std::vector<Contender> library;
};

std::vector<Group> Groups() {
  std::vector<Group> groups(4);
  groups[0].name = "atan";
  groups[0].arguments = Arguments;
  groups[0].platform = {"std::atan", PlatformAtan};
#if defined(QUORVANE_TARGET_X86)
  // libgcc's answers include the operating system's saving of the registers.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
    groups[0].library.push_back({"AVX-512", quorvane::avx512::Arctangents});
  } else {
    std::printf("AVX-512: not run, this processor or its operating system does not run it\n");
  }
  if (__builtin_cpu_supports("avx2")) groups[0].library.push_back({"AVX2", quorvane::avx2::Arctangents});
#endif
  groups[0].library.push_back({"Baseline", quorvane::baseline::Arctangents});
  groups[0].library.push_back({"Arctangent", LibraryAtan});
  groups[1].name = "cos";
  groups[1].arguments = Phases;
  groups[1].platform = {"std::cos", PlatformCos};
  groups[1].library.push_back({"Cosine", LibraryCos});
  groups[2].name = "sin";
  groups[2].arguments = Phases;
  groups[2].platform = {"std::sin", PlatformSin};
  groups[2].library.push_back({"Sine", LibrarySin});
  groups[3].name = "cos+sin";
  groups[3].arguments = ReferencePhases;
  groups[3].platform = {"CosineAndSine", ScalarCosinesAndSines};
#if defined(QUORVANE_TARGET_X86)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
    groups[3].library.push_back({"AVX-512", CosinesAndSines<quorvane::avx512::CosinesAndSines>});
  }
  if (__builtin_cpu_supports("avx2")) {
    groups[3].library.push_back({"AVX2", CosinesAndSines<quorvane::avx2::CosinesAndSines>});
  }
#endif
  groups[3].library.push_back({"Baseline", CosinesAndSines<quorvane::baseline::CosinesAndSines>});
  return groups;
}

void Register(const std::string &name, Batch batch, std::vector<double> (*arguments)()) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [batch, arguments](benchmark::State &state) {
                                 const std::vector<double> x = arguments();
                                 std::vector<double> result(x.size());
                                 for (auto _ : state) {
                                   batch(x.data(), result.data(), kValues);
                                   benchmark::DoNotOptimize(result.data());
                                   benchmark::ClobberMemory();
                                 }
                                 state.SetItemsProcessed(state.iterations() * kValues);
                               })
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<Group> groups = Groups();
  for (const Group &group : groups) {
    Register(std::string(group.name) + "/" + group.platform.name, group.platform.batch, group.arguments);
    for (const Contender &c : group.library) Register(std::string(group.name) + "/" + c.name, c.batch, group.arguments);
  }
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf(
      "\nNanoseconds per value (median of the runs, %d values a batch) and speedup over the first of each\n"
      "group: the platform's function, or for cos+sin (a cosine and a sine a value) the scalar CosineAndSine:\n",
      kValues);
  for (const Group &group : groups) {
    const auto platform = reporter.medians.find(std::string(group.name) + "/" + group.platform.name);
    if (platform == reporter.medians.end()) continue;  // filtered out
    const double platformNs = platform->second * 1000.0 / kValues;
    std::printf("%-13s %8.2f ns\n", group.platform.name, platformNs);
    for (const Contender &c : group.library) {
      const auto time = reporter.medians.find(std::string(group.name) + "/" + c.name);
      if (time == reporter.medians.end()) continue;
      const double ns = time->second * 1000.0 / kValues;
      std::printf("%-13s %8.2f ns %7.2fx\n", c.name, ns, platformNs / ns);
    }
  }
  benchmark::Shutdown();
  return 0;
}
