// The eight-lane body of the kernel (the AVX-512 kernel's sums, finish,
// arctangent and reference waves' cosines and sines, with its group counts) compiled here for this target's own
// vector unit, against the baseline kernel, bit for bit: the lane and group
// bookkeeping of eight lanes, its passes over what whole passes leave and its
// tails, checked on every processor, the ones without AVX-512 included. The
// AVX-512 kernel itself is compared with the reference in DifferentialTest
// wherever the processor runs it.
//
// The eight-lane vectors are passed by value between the kernel's internal
// functions; without AVX-512 GCC warns that such a function's ABI differs,
// which does not matter here: every copy of them is compiled with the same
// flags, as the instruction set in their namespace says.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "math/ArctangentLanes.h"
#include "math/CosineSineLanes.h"
#include "math/InstructionSet.h"
#include "math/LaneGroups.h"
#include "phasor/PhasorEstimator.h"
#include "phasor/kernel/LaneKernel.h"
#include "phasor/kernel/SumGroups.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/TestSeries.h"

namespace {

using quorvane::PhasorBlock;

#if defined(QUORVANE_TARGET_X86)
constexpr int kSumGroups = quorvane::lanes::kSumGroupsAvx512;
constexpr int kArctangentGroups = quorvane::lanes::kArctangentGroupsAvx512;
constexpr int kCosineSineGroups = quorvane::lanes::kCosineSineGroupsAvx512;
#else
constexpr int kSumGroups = quorvane::lanes::kSumGroupsBaseline;
constexpr int kArctangentGroups = quorvane::lanes::kArctangentGroupsBaseline;
constexpr int kCosineSineGroups = quorvane::lanes::kCosineSineGroupsBaseline;
#endif

void EightLaneArctangents(const double *x, double *result, int32_t n) {
  quorvane::QUORVANE_LANE_SET::ArctangentsInLanes<8, kArctangentGroups>(x, result, n);
}

void EightLaneSums(const float *input, int32_t newest, int32_t windows, int32_t firstPosition, int32_t length,
                   const double *cosine, const double *negatedSine, quorvane::WindowSums &sums) {
  quorvane::QUORVANE_LANE_SET::AccumulateInLanes<8, kSumGroups>(input, newest, windows, firstPosition, length, cosine,
                                                                negatedSine, sums);
}

void EightLaneFinish(double windowLength, const quorvane::WaveSums &waves, const quorvane::WindowSums &sums,
                     int32_t windows, PhasorBlock &block) {
  quorvane::QUORVANE_LANE_SET::FinishPhasorsInLanes<8, EightLaneArctangents>(windowLength, waves, sums, windows, block);
}

void EightLaneCosinesAndSines(const double *x, double *cosine, double *sine, int32_t n) {
  quorvane::QUORVANE_LANE_SET::CosinesAndSinesInLanes<8, kCosineSineGroups>(x, cosine, sine, n);
}

// The steps over chained angles are not read here: their eight lanes are
// checked in AngleStepLanesTest.
const quorvane::PhasorKernel kEightLanes = {EightLaneSums, EightLaneFinish, EightLaneCosinesAndSines, nullptr, nullptr};

// Every window count of a block from 1 to a whole block, at short, chunk-edge
// and chunked window lengths, on series with and without variance.
TEST(EightLaneKernel, GivesTheBaselineBitsForEveryWindowCount) {
  const quorvane::PhasorKernel &baseline = quorvane::SelectPhasorKernel(quorvane::InstructionSet::Baseline, 0);
  std::mt19937_64 random(31);
  const int32_t block = quorvane::kWindowBlock;
  for (int32_t period : {1, 2, 5, 10, 20, 57, quorvane::kWaveChunk + 9}) {
    const int32_t counts[] = {1, 7, 8, 9, 55, 56, 57, 223, 224, 225, block - 1, block};
    for (int32_t windows : counts) {
      SCOPED_TRACE(testing::Message() << "period " << period << ", windows " << windows);
      const int kind = static_cast<int>(random() % testseries::kKinds);
      const std::vector<float> input = testseries::OfKind(kind, period + windows, random);
      PhasorBlock expected, actual;
      quorvane::PhasorEstimator(period, baseline).Estimate(input.data(), period, windows, expected);
      quorvane::PhasorEstimator(period, kEightLanes).Estimate(input.data(), period, windows, actual);
      const size_t n = static_cast<size_t>(windows);
      EXPECT_TRUE(exact::SameBits(expected.real, actual.real, n)) << "real";
      EXPECT_TRUE(exact::SameBits(expected.ratio, actual.ratio, n)) << "ratio";
      EXPECT_TRUE(exact::SameBits(expected.rawAngle, actual.rawAngle, n)) << "raw angle";
      EXPECT_TRUE(exact::SameBits(expected.wrappedAngle, actual.wrappedAngle, n)) << "wrapped angle";
      EXPECT_TRUE(exact::SameBits(expected.holdBelow, actual.holdBelow, n)) << "hold limit";
      EXPECT_TRUE(exact::SameBits(expected.wrapBelow, actual.wrapBelow, n)) << "wrap limit";
    }
  }
}

}  // namespace
