// The library against the literal reference, bit for bit, on many series and
// arguments, with every window-sum kernel this processor can run: the float
// outputs of all three exports and the unrounded angle chain behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "IndicatorSeries.h"
#include "SumKernel.h"
#include "WindowSums.h"
#include "reference/ReferenceIndicators.h"
#include "support/ExactCompare.h"
#include "support/TestSeries.h"

namespace {

using quorvane::SumKernel;

struct KernelUnderTest {
  const char *name;
  SumKernel kernel;
};

void PrintTo(const KernelUnderTest &kernel, std::ostream *out) { *out << kernel.name; }

std::vector<KernelUnderTest> UsableKernels() {
  std::vector<KernelUnderTest> kernels = {{"Baseline", SumKernel::Baseline}, {"Fastest", SumKernel::Fastest}};
  if (quorvane::Avx2Usable()) kernels.push_back({"Avx2", SumKernel::Avx2});
  return kernels;
}

using KernelSeries = void (*)(const float *, int32_t, int32_t, float *, SumKernel);

struct ExportPair {
  const char *name;
  KernelSeries library;
  void (*reference)(const float *, int32_t, int32_t, float *);
};

void ReferenceCyclePeriods(const float *input, int32_t period, int32_t count, float *output) {
  (void)reference::CyclePeriods(input, period, count, output);
}

const ExportPair kPairs[] = {
    {"PhasorIndicator", quorvane::WritePhasorIndicator, reference::PhasorIndicator},
    {"CyclePeriods", quorvane::WriteCyclePeriods, ReferenceCyclePeriods},
    {"TrendState", quorvane::WriteTrendState, reference::TrendState},
};

// A series of one of several kinds, chosen by `kind`.
std::vector<float> MakeSeries(int kind, int32_t count, std::mt19937_64 &random) {
  const uint64_t seed = random();
  switch (kind) {
    case 0: return testseries::RandomWalk(count, seed, 100.0, 1.0);
    case 1: return testseries::RandomWalk(count, seed, 1.5, 0.0001);
    case 2: return testseries::RandomWalk(count, seed, 40000.0, 300.0);
    case 3: return testseries::Sine(count, 5.0 + static_cast<double>(seed % 600) / 10.0);
    case 4: return testseries::Line(count, 50.0, (seed % 2) ? 0.25 : -0.75);
    case 5: return testseries::Constant(count, static_cast<float>(seed % 7) * 0.5f);
    default: {
      // A walk with NaN, infinities, subnormals and a run of a constant in it.
      std::vector<float> series = testseries::RandomWalk(count, seed, 10.0, 0.5);
      const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::denorm_min(), 1e-40f, -3e-39f};
      for (size_t i = 0; i < series.size(); ++i) {
        if (random() % 29 == 0) series[i] = specials[random() % 6];
      }
      for (size_t i = series.size() / 3; i < series.size() / 2; ++i) series[i] = 7.0f;
      return series;
    }
  }
}

constexpr int kKinds = 7;

// Compares every export and the angle chain for one series and period.
void ExpectSameAsReference(const std::vector<float> &input, int32_t period, SumKernel kernel) {
  const int32_t count = static_cast<int32_t>(input.size());
  for (const ExportPair &pair : kPairs) {
    std::vector<float> expected(input.size(), -5.0f), actual(input.size(), -5.0f);
    pair.reference(input.data(), period, count, expected.data());
    pair.library(input.data(), period, count, actual.data(), kernel);
    EXPECT_TRUE(exact::SameBits(expected, actual)) << pair.name;
  }
  std::vector<double> angles(input.size(), std::numeric_limits<double>::quiet_NaN());
  quorvane::WriteAngleSeries(input.data(), period, count, angles.data(), kernel);
  EXPECT_TRUE(exact::SameBits(reference::AngleSeries(input.data(), period, count), angles))
      << "angle chain";
}

class EveryKernel : public testing::TestWithParam<KernelUnderTest> {};
INSTANTIATE_TEST_SUITE_P(Differential, EveryKernel, testing::ValuesIn(UsableKernels()),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_P(EveryKernel, RandomPeriodsAndCounts) {
  std::mt19937_64 random(20261222);
  for (int round = 0; round < 120; ++round) {
    // Mostly short windows, as hosts use them, and some long ones.
    const int32_t period = round % 10 == 0 ? static_cast<int32_t>(random() % 1200)
                                           : static_cast<int32_t>(random() % 70) - 3;
    const int32_t count = std::max(period, 0) + static_cast<int32_t>(random() % 700);
    const int kind = static_cast<int>(random() % kKinds);
    SCOPED_TRACE(testing::Message() << "round " << round << ": period " << period << ", count "
                                    << count << ", kind " << kind);
    ExpectSameAsReference(MakeSeries(kind, count, random), period, GetParam().kernel);
  }
}

// Counts and periods at the edges of the blocks in which the sums are formed:
// a block of windows, the lanes of a vector, the reference-wave chunk.
TEST_P(EveryKernel, AtTheEdgesOfBlocksAndChunks) {
  std::mt19937_64 random(7);
  const int32_t block = quorvane::kWindowBlock, chunk = quorvane::kWaveChunk;
  const int32_t periods[] = {1, 2, 3, 11, 12, 13, chunk - 1, chunk, chunk + 1, 2 * chunk + 3, 4000};
  for (int32_t period : periods) {
    const int32_t extras[] = {1, 2, 3, 4, 5, 7, 8, 12, 13, 24, 25, block - 1, block, block + 1,
                              2 * block + 13};
    for (int32_t extra : extras) {
      // Long windows cost the reference dearly: only a few counts for them.
      if (period > chunk && extra > 30 && extra != block + 1) continue;
      const int32_t count = period + extra;
      SCOPED_TRACE(testing::Message() << "period " << period << ", count " << count);
      ExpectSameAsReference(MakeSeries(static_cast<int>(extra % kKinds), count, random), period,
                            GetParam().kernel);
    }
  }
}

// An output that overlaps the input, exactly or shifted either way: later
// windows read the values already written, as in the reference.
TEST_P(EveryKernel, OverlappingOutputs) {
  std::mt19937_64 random(11);
  for (int32_t period : {3, 20, 75}) {
    for (int32_t shift : {0, 1, 5, -1, -7, 300}) {
      SCOPED_TRACE(testing::Message() << "period " << period << ", output at input + " << shift);
      const int32_t count = 600;
      const std::vector<float> prices = MakeSeries(0, count + 310, random);
      for (const ExportPair &pair : kPairs) {
        std::vector<float> expected = prices, actual = prices;
        const size_t in = shift < 0 ? static_cast<size_t>(-shift) : 0;
        const size_t out = shift < 0 ? 0 : static_cast<size_t>(shift);
        pair.reference(expected.data() + in, period, count, expected.data() + out);
        pair.library(actual.data() + in, period, count, actual.data() + out, GetParam().kernel);
        EXPECT_TRUE(exact::SameBits(expected, actual)) << pair.name;
      }
    }
  }
}

TEST(SumKernel, TheFastestKernelOfThisProcessorIsUsedForLargeCalls) {
  const SumKernel expected = quorvane::Avx2Usable() ? SumKernel::Avx2 : SumKernel::Baseline;
  EXPECT_EQ(expected, quorvane::ChooseSumKernel(int64_t{1} << 40));
  EXPECT_EQ(SumKernel::Baseline, quorvane::ChooseSumKernel(100));
}

}  // namespace
