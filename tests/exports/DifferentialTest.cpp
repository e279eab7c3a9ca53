// The library against the literal reference, bit for bit, on many series and
// arguments, with every window-sum kernel this processor can run: the float
// outputs of all three exports and the unrounded angle chain behind them. The
// kernels that this processor or its operating system cannot run are listed
// as skipped, with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "exports/IndicatorSeries.h"
#include "phasor/PhasorEstimator.h"
#include "phasor/kernel/PhasorKernel.h"
#include "tests/reference/ReferenceIndicators.h"
#include "tests/support/AngleSeries.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/TestSeries.h"

namespace {

using quorvane::InstructionSet;

struct KernelUnderTest {
  const char *name;
  InstructionSet kernel;
  bool usable;
};

void PrintTo(const KernelUnderTest &kernel, std::ostream *out) { *out << kernel.name; }

// Every kernel the library has, each marked usable or not on this machine.
std::vector<KernelUnderTest> EveryKernelOfTheLibrary() {
  return {{"Baseline", InstructionSet::Baseline, true},
          {"Fastest", InstructionSet::Fastest, true},
          {"Avx2", InstructionSet::Avx2, quorvane::Avx2Usable()},
          {"Avx512", InstructionSet::Avx512, quorvane::Avx512Usable()}};
}

using KernelSeries = void (*)(const float *, int32_t, int32_t, float *, InstructionSet);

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

// Compares every export and the angle chain for one series and period.
void ExpectSameAsReference(const std::vector<float> &input, int32_t period, InstructionSet kernel) {
  const int32_t count = static_cast<int32_t>(input.size());
  for (const ExportPair &pair : kPairs) {
    std::vector<float> expected(input.size(), -5.0f), actual(input.size(), -5.0f);
    pair.reference(input.data(), period, count, expected.data());
    pair.library(input.data(), period, count, actual.data(), kernel);
    EXPECT_TRUE(exact::SameBits(expected, actual)) << pair.name;
  }
  std::vector<double> angles(input.size(), std::numeric_limits<double>::quiet_NaN());
  quorvane::WriteAngleSeries(input.data(), period, count, angles.data(), kernel);
  EXPECT_TRUE(exact::SameBits(reference::AngleSeries(input.data(), period, count), angles)) << "angle chain";
}

class EveryKernel : public testing::TestWithParam<KernelUnderTest> {
 protected:
  void SetUp() override {
    if (!GetParam().usable) {
      GTEST_SKIP() << "the " << GetParam().name
                   << " kernel is skipped: this processor or its operating system does not run it";
    }
  }
};
INSTANTIATE_TEST_SUITE_P(Differential, EveryKernel, testing::ValuesIn(EveryKernelOfTheLibrary()),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_P(EveryKernel, RandomPeriodsAndCounts) {
  std::mt19937_64 random(20261222);
  for (int round = 0; round < 120; ++round) {
    // Mostly short windows, as hosts use them, and some long ones.
    const int32_t period =
        round % 10 == 0 ? static_cast<int32_t>(random() % 1200) : static_cast<int32_t>(random() % 70) - 3;
    const int32_t count = std::max(period, 0) + static_cast<int32_t>(random() % 700);
    const int kind = static_cast<int>(random() % testseries::kKinds);
    SCOPED_TRACE(testing::Message() << "round " << round << ": period " << period << ", count " << count << ", kind "
                                    << kind);
    ExpectSameAsReference(testseries::OfKind(kind, count, random), period, GetParam().kernel);
  }
}

// Counts and periods at the edges of the blocks in which the sums are formed:
// a block of windows, the lanes of a vector, the reference-wave chunk.
TEST_P(EveryKernel, AtTheEdgesOfBlocksAndChunks) {
  std::mt19937_64 random(7);
  const int32_t block = quorvane::kWindowBlock, chunk = quorvane::kWaveChunk;
  const int32_t periods[] = {1, 2, 3, 11, 12, 13, chunk - 1, chunk, chunk + 1, 2 * chunk + 3, 4000};
  for (int32_t period : periods) {
    const int32_t extras[] = {1, 2, 3, 4, 5, 7, 8, 12, 13, 24, 25, block - 1, block, block + 1, 2 * block + 13};
    for (int32_t extra : extras) {
      // Long windows cost the reference dearly: only a few counts for them.
      if (period > chunk && extra > 30 && extra != block + 1) continue;
      const int32_t count = period + extra;
      SCOPED_TRACE(testing::Message() << "period " << period << ", count " << count);
      ExpectSameAsReference(testseries::OfKind(static_cast<int>(extra % testseries::kKinds), count, random), period,
                            GetParam().kernel);
    }
  }
}

// Windows longer than a wave chunk are summed several blocks at a time, each
// chunk of the waves serving them all: series long enough for the blocks of
// a group and a second group cut short, a group of two blocks, and one
// window longer than two chunks.
TEST_P(EveryKernel, LongWindowsInGroupsOfBlocks) {
  std::mt19937_64 random(2049);
  const int32_t block = quorvane::kWindowBlock, group = quorvane::kLongWindowBlocks * block;
  const struct {
    int32_t period, windows;
  } kCases[] = {
      {quorvane::kWaveChunk + 1, group + 2 * block + 5}, {3001, block + 7}, {2 * quorvane::kWaveChunk + 1, 40}};
  for (const auto &c : kCases) {
    const int32_t count = c.period + 1 + c.windows;
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", count " << count);
    ExpectSameAsReference(testseries::OfKind(c.period % testseries::kKinds, count, random), c.period,
                          GetParam().kernel);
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
      const std::vector<float> prices = testseries::OfKind(0, count + 310, random);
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

// The fastest kernel is this processor's own (AVX-512 unless the processor
// splits its operations, then AVX2, then the baseline), for small calls too
// where the loader resolved it once; where every call asks the processor,
// small calls keep the baseline.
TEST(KernelSelection, TheFastestKernelOfThisProcessorIsChosen) {
  const quorvane::PhasorKernel &avx512 = quorvane::SelectPhasorKernel(InstructionSet::Avx512, 0);
  const quorvane::PhasorKernel &avx2 = quorvane::SelectPhasorKernel(InstructionSet::Avx2, 0);
  const quorvane::PhasorKernel &baseline = quorvane::SelectPhasorKernel(InstructionSet::Baseline, 0);
  const bool wide = quorvane::Avx512Usable() && !quorvane::Avx512IsSplit();
  const quorvane::PhasorKernel &fastest = wide ? avx512 : quorvane::Avx2Usable() ? avx2 : baseline;
  EXPECT_EQ(&fastest, &quorvane::SelectPhasorKernel(InstructionSet::Fastest, int64_t{1} << 40));
#if defined(__ELF__)
  EXPECT_EQ(&fastest, &quorvane::SelectPhasorKernel(InstructionSet::Fastest, 100));
#else
  EXPECT_EQ(&baseline, &quorvane::SelectPhasorKernel(InstructionSet::Fastest, 100));
#endif
}

// AMD's datapath width from what CPUID tells, on the parts whose values are
// known: leaf 0x8000001A's EAX where the leaf is there and not zeros, the
// family where a hypervisor hides it.
TEST(KernelSelection, AmdPartsWithA256BitDatapathKeepTheAvx2Kernel) {
  const struct {
    const char *part;
    unsigned highestExtendedLeaf, optimisationEax, family;
    bool split;
  } kParts[] = {
      {"Zen 5 desktop and server (FP256 clear, MOVU set)", 0x80000028, 0x2, 0x1a, false},
      {"Zen 5 mobile (FP256 set)", 0x80000028, 0x6, 0x1a, true},
      {"Zen 4 (FP256 set)", 0x80000028, 0x6, 0x19, true},
      {"Zen 4 behind a hypervisor hiding the leaf", 0x80000008, 0x0, 0x19, true},
      {"Zen 4 behind a hypervisor zeroing the leaf", 0x80000028, 0x0, 0x19, true},
      {"Zen 5 behind a hypervisor hiding the leaf", 0x80000008, 0x0, 0x1a, false},
  };
  for (const auto &part : kParts) {
    EXPECT_EQ(quorvane::AmdSplitsWideOperations(part.highestExtendedLeaf, part.optimisationEax, part.family),
              part.split)
        << part.part;
  }
}

}  // namespace
