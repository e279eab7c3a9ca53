/*
 * Runs one kernel over a short fixed price series and compares the results, byte by byte, with
 * committed constants. Prices become window sums, the sums become raw angles, and chaining those
 * one window at a time gives the angles that the period and trend steps read. The run table sets
 * both the work and the layout of the results, so a change to a run, the prices or the split calls
 * for new committed values.
 */
#include "phasor/kernel/KnownAnswerCheck.h"

#include <cstring>
#include <limits>

#include "math/FloatingPointEnvironment.h"
#include "phasor/PhasorAngle.h"
#include "phasor/PhasorEstimator.h"
#include "phasor/ReferenceWave.h"
#include "phasor/kernel/KnownAnswers.h"

namespace quorvane {

namespace {

// One run of windows of the series: `windows` consecutive windows of
// `period`, the first ending at `newest`, their sums taken in chunks from
// these first positions on (the second and later onto the sums so far).
struct KnownAnswerRun {
  // Indices into the prices: the windows end at newest to newest + windows - 1, and the oldest
  // sample read is newest - period + 1. The last run reads 256 to 360, within the 400 prices.
  int32_t period, newest, windows;
  // A 0 in the second place means a single chunk. The first must be 1, since only a chunk from
  // position 1 sets the sums instead of adding to them.
  int32_t chunkStarts[2];
};

// A whole block of the shortest windows (every pass of every kernel's
// groups), a block with vectors and single windows left over, and one of
// single windows left over alone, summed in two chunks.
constexpr KnownAnswerRun kRuns[] = {
    {7, 7, 264, {1, 0}},
    {20, 150, 131, {1, 0}},
    {45, 300, 61, {1, 17}},
};
// Sizes the wave arrays below, so a run with a longer period must raise it.
constexpr int32_t kLongestRunPeriod = 45;

static_assert(264 + 131 + 61 == kKnownAnswerAngles && kKnownAnswerRunStarts[1] == 264 &&
                  kKnownAnswerRunStarts[2] == 264 + 131,
              "the runs' windows");
static_assert(kWindowBlock >= 264, "each run is one block");

}  // namespace

void KnownAnswerPrices(float (&prices)[kKnownAnswerPrices]) {
  uint32_t state = 20270103u;
  int32_t cents = 10000;
  for (int32_t i = 0; i < kKnownAnswerPrices; ++i) {
    state = state * 1664525u + 1013904223u;
    cents += static_cast<int32_t>(state >> 24) - 128;
    // Multiplier and increment are both odd, so the state's low bit flips at each step and the
    // swings alternate: -3000 cents at i = 36, +3000 at i = 73.
    if (i % 37 == 36) cents += (state & 1u) != 0 ? 3000 : -3000;
    prices[i] = static_cast<float>(cents) / 100.0f;
  }
  prices[140] = std::numeric_limits<float>::quiet_NaN();
  prices[330] = std::numeric_limits<float>::quiet_NaN();
  prices[200] = std::numeric_limits<float>::infinity();
}

void KnownAnswerAnglesOf(const PhasorKernel &kernel, KnownAnswerAngles &angles) {
  const ScopedFloatingPointEnvironment environment;
  float prices[kKnownAnswerPrices];
  KnownAnswerPrices(prices);
  int32_t written = 0;
  for (const KnownAnswerRun &run : kRuns) {
    double cosine[kLongestRunPeriod];
    double negatedSine[kLongestRunPeriod];
    FillReferenceWaves(kernel, run.period, 1, run.period, cosine, negatedSine);
    WaveSums waveSums;
    AddToWaveSums(cosine, negatedSine, run.period, waveSums);
    WindowSums sums;
    for (int chunk = 0; chunk < 2 && run.chunkStarts[chunk] > 0; ++chunk) {
      const int32_t first = run.chunkStarts[chunk];
      // A chunk ends where the next begins, or after the last position: period 45 with starts 1
      // and 17 gives lengths 16 and 29.
      const int32_t next = chunk == 0 && run.chunkStarts[1] > 0 ? run.chunkStarts[1] : run.period + 1;
      kernel.accumulateWindowSums(prices, run.newest, run.windows, first, next - first, cosine + (first - 1),
                                  negatedSine + (first - 1), sums);
    }
    PhasorBlock block;
    kernel.finishPhasors(static_cast<double>(run.period), waveSums, sums, run.windows, block);
    double previousAngle = 0.0;
    for (int32_t j = 0; j < run.windows; ++j) {
      // The limits come from the kernel's own block, so a wrong one can show in the chained angle.
      const RuleLimits limits = {block.wrappedAngle[j], block.holdBelow[j], block.wrapBelow[j]};
      previousAngle = ChainAngle(block.rawAngle[j], limits, previousAngle);
      angles.raw[written] = block.rawAngle[j];
      angles.chained[written++] = previousAngle;
    }
  }
}

void KnownAnswerStepsOf(const PhasorKernel &kernel, const KnownAnswerAngles &angles, KnownAnswerSteps &steps) {
  const ScopedFloatingPointEnvironment environment;
  constexpr int32_t kRunCount = static_cast<int32_t>(sizeof kRuns / sizeof kRuns[0]);
  for (int32_t run = 0; run < kRunCount; ++run) {
    const int32_t start = kKnownAnswerRunStarts[run];
    const double *const chained = angles.chained + start;
    const int32_t split = kKnownAnswerStepSplit, rest = kRuns[run].windows - split;
    CyclePeriodCarry carry;
    kernel.cyclePeriodsOfAngles(chained, 0.0, split, carry, steps.cyclePeriods + start);
    // The second call resumes from chained[12] and the carry; the trend states below resume from
    // that angle alone.
    kernel.cyclePeriodsOfAngles(chained + split, chained[split - 1], rest, carry, steps.cyclePeriods + start + split);
    kernel.trendStatesOfAngles(chained, 0.0, split, steps.trendStates + start);
    kernel.trendStatesOfAngles(chained + split, chained[split - 1], rest, steps.trendStates + start + split);
  }
}

bool PassesKnownAnswers(const PhasorKernel &kernel) {
  KnownAnswerAngles angles;
  KnownAnswerAnglesOf(kernel, angles);
  static_assert(sizeof angles == sizeof kKnownAnswerAngleBits, "one committed value an angle");
  // Comparing bytes tells -0.0 from 0.0 and accepts a NaN with the same bits, which == would not.
  // A mismatch here returns before any step is computed from wrong angles.
  if (std::memcmp(&angles, kKnownAnswerAngleBits, sizeof angles) != 0) return false;
  KnownAnswerSteps steps;
  KnownAnswerStepsOf(kernel, angles, steps);
  static_assert(sizeof steps == sizeof kKnownAnswerStepBits, "one committed value a step");
  return std::memcmp(&steps, kKnownAnswerStepBits, sizeof steps) == 0;
}

const PhasorKernel &FirstKernelPassingKnownAnswers(const PhasorKernel *const *candidates, int count) {
  for (int i = 0; i < count; ++i) {
    if (PassesKnownAnswers(*candidates[i])) return *candidates[i];
  }
  // Asking for Baseline by name bypasses the choice of the fastest kernel, so this call cannot
  // lead back into the check.
  return SelectPhasorKernel(InstructionSet::Baseline, 0);
}

}  // namespace quorvane
