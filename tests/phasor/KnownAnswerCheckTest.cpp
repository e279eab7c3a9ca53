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

// The table's lines as KnownAnswers.h writes them, for a failure message.
// The bits of the raw angles, then of the chained ones, as the table holds them.
using AngleBits = uint64_t[2 * kKnownAnswerAngles];
static_assert(sizeof(AngleBits) == sizeof(quorvane::KnownAnswerAngles), "one value an angle");

std::string TableLines(const AngleBits &bits) {
  std::string lines;
  for (int32_t i = 0; i < 2 * kKnownAnswerAngles; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s0x%016" PRIx64 ",", i % 4 == 0 ? "\n    " : " ", bits[i]);
    lines += entry;
  }
  return lines;
}

// The committed table is what the baseline kernel gives. Where a change to
// the indicator's arithmetic moves an angle (and only then), the message
// holds the new table for KnownAnswers.h.
TEST(KnownAnswerCheck, TheCommittedAnglesAreTheBaselineKernels) {
  quorvane::KnownAnswerAngles angles;
  quorvane::KnownAnswerAnglesOf(Baseline(), angles);
  AngleBits bits;
  std::memcpy(bits, &angles, sizeof bits);
  int differences = 0;
  for (int32_t i = 0; i < 2 * kKnownAnswerAngles; ++i) differences += bits[i] != quorvane::kKnownAnswerAngleBits[i];
  EXPECT_EQ(differences, 0) << "the baseline kernel gives:" << TableLines(bits);
  EXPECT_TRUE(quorvane::PassesKnownAnswers(Baseline()));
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
    const bool runStart = std::find(std::begin(quorvane::kKnownAnswerRunStarts),
                                    std::end(quorvane::kKnownAnswerRunStarts), i) != std::end(quorvane::kKnownAnswerRunStarts);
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
  quorvane::baseline::AccumulateWindowSums(input, newest, windows, firstPosition, length - 1, cosine,
                                           negatedSine, sums);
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

TEST(KnownAnswerCheck, AKernelWithAWrongAnswerIsPassedOver) {
  const PhasorKernel &baseline = Baseline();
  const struct {
    const char *step;
    PhasorKernel kernel;
  } kWrong[] = {
      {"window sums", {WrongSums, baseline.finishPhasors, baseline.cosinesAndSines}},
      {"raw angle", {baseline.accumulateWindowSums, WrongRawAngle, baseline.cosinesAndSines}},
      {"sine", {baseline.accumulateWindowSums, baseline.finishPhasors, WrongSine}},
  };
  const PhasorKernel &next = quorvane::Avx2Usable() ? quorvane::SelectPhasorKernel(InstructionSet::Avx2, 0)
                                                    : baseline;
  const PhasorKernel right = {baseline.accumulateWindowSums, baseline.finishPhasors, baseline.cosinesAndSines};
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
