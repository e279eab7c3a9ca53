// The known-answer check that a vector kernel passes before its first use:
// the committed angles are the baseline kernel's, every kernel this processor
// runs passes, and a kernel that gets any one step wrong fails the check and
// is passed over for the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "phasor/kernel/KnownAnswerCheck.h"
#include "phasor/kernel/KnownAnswers.h"

namespace {

using quorvane::InstructionSet;
using quorvane::kKnownAnswerAngles;
using quorvane::PhasorKernel;

const PhasorKernel &Baseline() { return quorvane::SelectPhasorKernel(InstructionSet::Baseline, 0); }

// The bits of the raw angles, then of the chained ones, as the table holds them.
using AngleBits = uint64_t[2 * kKnownAnswerAngles];
static_assert(sizeof(AngleBits) == sizeof(quorvane::KnownAnswerAngles), "one value an angle");

// A table's lines as KnownAnswers.h writes them, `perLine` values a line, for
// a failure message.
template <typename Bits, size_t count>
std::string TableLines(const Bits (&bits)[count], size_t perLine) {
  std::string lines;
  for (size_t i = 0; i < count; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s0x%0*" PRIx64 ",", i % perLine == 0 ? "\n    " : " ",
                  static_cast<int>(2 * sizeof(Bits)), static_cast<uint64_t>(bits[i]));
    lines += entry;
  }
  return lines;
}

// How many values of `bits` differ from the committed table's.
template <typename Bits, size_t count>
int Differences(const Bits (&bits)[count], const Bits (&committed)[count]) {
  int differences = 0;
  for (size_t i = 0; i < count; ++i) differences += bits[i] != committed[i];
  return differences;
}

// The committed table is what the baseline kernel gives. Where a change to
// the indicator's arithmetic moves an angle (and only then), the message
// holds the new table for KnownAnswers.h.
TEST(KnownAnswerCheck, TheCommittedAnglesAreTheBaselineKernels) {
  quorvane::KnownAnswerAngles angles;
  quorvane::KnownAnswerAnglesOf(Baseline(), angles);
  AngleBits bits;
  std::memcpy(bits, &angles, sizeof bits);
  EXPECT_EQ(Differences(bits, quorvane::kKnownAnswerAngleBits), 0)
      << "the baseline kernel gives:" << TableLines(bits, 4);
  EXPECT_TRUE(quorvane::PassesKnownAnswers(Baseline()));
}

// The bits of the cycle periods, then of the trend states, as the table
// holds them.
using StepBits = uint32_t[2 * kKnownAnswerAngles];
static_assert(sizeof(StepBits) == sizeof(quorvane::KnownAnswerSteps), "one value a step");

// The same for the steps the baseline kernel takes from its chained angles.
TEST(KnownAnswerCheck, TheCommittedStepsAreTheBaselineKernels) {
  quorvane::KnownAnswerAngles angles;
  quorvane::KnownAnswerAnglesOf(Baseline(), angles);
  quorvane::KnownAnswerSteps steps;
  quorvane::KnownAnswerStepsOf(Baseline(), angles, steps);
  StepBits bits;
  std::memcpy(bits, &steps, sizeof bits);
  EXPECT_EQ(Differences(bits, quorvane::kKnownAnswerStepBits), 0)
      << "the baseline kernel gives:" << TableLines(bits, 8);
}

// The series reaches what a kernel could get wrong: the wrap rule applies
// (a raw angle above 90 after an angle below -90), the hold rule keeps
// angles, windows holding a NaN or an infinity give 0, and the rest vary.
TEST(KnownAnswerCheck, TheSeriesWrapsHoldsAndMissesValues) {
  quorvane::KnownAnswerAngles both;
  quorvane::KnownAnswerAnglesOf(Baseline(), both);
  const double *const angles = both.chained, *const raw = both.raw;
  int wraps = 0, holds = 0, zero = 0, positive = 0;
  for (int32_t i = 0; i < kKnownAnswerAngles; ++i) {
    const bool runStart =
        std::find(std::begin(quorvane::kKnownAnswerRunStarts), std::end(quorvane::kKnownAnswerRunStarts), i) !=
        std::end(quorvane::kKnownAnswerRunStarts);
    const double previous = runStart ? 0.0 : angles[i - 1];
    wraps += raw[i] > 90.0 && previous < -90.0;
    holds += angles[i] != raw[i];
    zero += angles[i] == 0.0;
    positive += angles[i] > 0.0;
  }
  EXPECT_GE(wraps, 3);
  EXPECT_GE(holds, 20);
  EXPECT_GE(zero, 20);
  EXPECT_GE(positive, 100);
}

// The steps reach what their lanes could get wrong: steps of zero or less
// after a forward one (the fill of the last forward step across lanes), at
// the start of a run before any forward step, and from 360/step limited to 60
// down to small periods; trend states of all three values, the split between
// the two calls on both sides of a vector's lanes.
TEST(KnownAnswerCheck, TheStepsFillLimitAndTakeEveryState) {
  quorvane::KnownAnswerAngles angles;
  quorvane::KnownAnswerAnglesOf(Baseline(), angles);
  quorvane::KnownAnswerSteps steps;
  quorvane::KnownAnswerStepsOf(Baseline(), angles, steps);
  int filled = 0, beforeForward = 0, limited = 0, short_ = 0, states[3] = {0, 0, 0};
  for (int32_t i = 0; i < kKnownAnswerAngles; ++i) {
    const bool runStart =
        std::find(std::begin(quorvane::kKnownAnswerRunStarts), std::end(quorvane::kKnownAnswerRunStarts), i) !=
        std::end(quorvane::kKnownAnswerRunStarts);
    const double step = angles.chained[i] - (runStart ? 0.0 : angles.chained[i - 1]);
    filled += step <= 0.0 && steps.cyclePeriods[i] != 0.0f;
    beforeForward += step <= 0.0 && steps.cyclePeriods[i] == 0.0f;
    limited += steps.cyclePeriods[i] == 60.0f;
    short_ += steps.cyclePeriods[i] > 0.0f && steps.cyclePeriods[i] < 10.0f;
    states[static_cast<int>(steps.trendStates[i]) + 1] += 1;
  }
  EXPECT_GE(filled, 20);
  EXPECT_GE(beforeForward, 1);
  EXPECT_GE(limited, 5);
  EXPECT_GE(short_, 20);
  EXPECT_GE(states[0], 20);
  EXPECT_GE(states[1], 20);
  EXPECT_GE(states[2], 20);
}

TEST(KnownAnswerCheck, EveryKernelThisProcessorRunsPasses) {
  const struct {
    const char *name;
    InstructionSet set;
    bool usable;
  } kKernels[] = {{"AVX2", InstructionSet::Avx2, quorvane::Avx2Usable()},
                  {"AVX-512", InstructionSet::Avx512, quorvane::Avx512Usable()}};
  std::string skipped;
  for (const auto &kernel : kKernels) {
    if (!kernel.usable) {
      skipped += std::string(skipped.empty() ? "" : ", ") + kernel.name;
      continue;
    }
    EXPECT_TRUE(quorvane::PassesKnownAnswers(quorvane::SelectPhasorKernel(kernel.set, 0))) << kernel.name;
  }
  EXPECT_TRUE(quorvane::PassesKnownAnswers(quorvane::SelectPhasorKernel(InstructionSet::Fastest, int64_t{1} << 40)));
  if (!skipped.empty()) std::printf("skipped, not run by this processor: %s\n", skipped.c_str());
}

// Kernels each wrong in one step: the baseline's own functions, with a
// loop a position short, or one value one ulp off afterwards. (One ulp off in
// a window's sums is too small: the roundings after it absorb it.)
double Nudged(double x) { return std::nextafter(x, INFINITY); }

void WrongSums(const float *input, int32_t newest, int32_t windows, int32_t firstPosition, int32_t length,
               const double *cosine, const double *negatedSine, quorvane::WindowSums &sums) {
  quorvane::baseline::AccumulateWindowSums(input, newest, windows, firstPosition, length - 1, cosine, negatedSine,
                                           sums);
}

void WrongRawAngle(double windowLength, const quorvane::WaveSums &waves, const quorvane::WindowSums &sums,
                   int32_t windows, quorvane::PhasorBlock &block) {
  quorvane::baseline::FinishPhasors(windowLength, waves, sums, windows, block);
  block.rawAngle[windows - 1] = Nudged(block.rawAngle[windows - 1]);
}

void WrongSine(const double *x, double *cosine, double *sine, int32_t n) {
  quorvane::baseline::CosinesAndSines(x, cosine, sine, n);
  if (n > 3) sine[3] = Nudged(sine[3]);
}

// A cycle period one whole sample off where the step carried in from the
// call before is used (the second call's first sample, a zero or negative
// step there), and a trend state whose last lane is one of the others.
void WrongCarriedCyclePeriod(const double *angles, double previousAngle, int32_t windows,
                             quorvane::CyclePeriodCarry &carry, float *output) {
  const bool carried = previousAngle != 0.0 && angles[0] - previousAngle <= 0.0;
  quorvane::baseline::CyclePeriodsOfAngles(angles, previousAngle, windows, carry, output);
  if (carried) output[0] += 1.0f;
}

void WrongLastTrendState(const double *angles, double previousAngle, int32_t windows, float *output) {
  quorvane::baseline::TrendStatesOfAngles(angles, previousAngle, windows, output);
  output[windows - 1] = output[windows - 1] == 0.0f ? 1.0f : 0.0f;
}

TEST(KnownAnswerCheck, AKernelWithAWrongAnswerIsPassedOver) {
  const PhasorKernel &baseline = Baseline();
  const PhasorKernel right = baseline;
  auto with = [&right](auto change) {
    PhasorKernel kernel = right;
    change(kernel);
    return kernel;
  };
  const struct {
    const char *step;
    PhasorKernel kernel;
  } kWrong[] = {
      {"window sums", with([](PhasorKernel &k) { k.accumulateWindowSums = WrongSums; })},
      {"raw angle", with([](PhasorKernel &k) { k.finishPhasors = WrongRawAngle; })},
      {"sine", with([](PhasorKernel &k) { k.cosinesAndSines = WrongSine; })},
      {"cycle period", with([](PhasorKernel &k) { k.cyclePeriodsOfAngles = WrongCarriedCyclePeriod; })},
      {"trend state", with([](PhasorKernel &k) { k.trendStatesOfAngles = WrongLastTrendState; })},
  };
  const PhasorKernel &next = quorvane::Avx2Usable() ? quorvane::SelectPhasorKernel(InstructionSet::Avx2, 0) : baseline;
  for (const auto &wrong : kWrong) {
    EXPECT_FALSE(quorvane::PassesKnownAnswers(wrong.kernel)) << wrong.step;
    const PhasorKernel *const thenNext[] = {&wrong.kernel, &next};
    EXPECT_EQ(&quorvane::FirstKernelPassingKnownAnswers(thenNext, 2), &next) << wrong.step;
    const PhasorKernel *const alone[] = {&wrong.kernel};
    EXPECT_EQ(&quorvane::FirstKernelPassingKnownAnswers(alone, 1), &baseline) << wrong.step;
    // The same functions, unchanged, pass: the check is kept, not merely
    // failing everything that is not the baseline object itself.
    const PhasorKernel *const rightFirst[] = {&right, &wrong.kernel};
    EXPECT_EQ(&quorvane::FirstKernelPassingKnownAnswers(rightFirst, 2), &right) << wrong.step;
  }
}

}  // namespace
