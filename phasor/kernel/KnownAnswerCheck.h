// The check that a vector kernel passes before the exports and the streams
// first use it: a short fixed series, with a NaN, an infinity and angles that
// wrap, worked through the kernel's every function (the waves' cosines and
// sines, the window sums from zero and onto earlier sums, the phasors, the
// arctangents and the rules' limits) and chained, and every angle compared
// with the baseline kernel's, committed in KnownAnswers.h, and so are the
// cycle periods and trend states the kernel's steps make of the angles. Every kernel gives
// the same bits by construction; a processor that computes otherwise (a fault
// in the silicon, in an emulator, in a compiler's code for one instruction
// set) makes that kernel fail, and the next slower one is tried: a fault in a
// kernel costs speed, never a wrong value.
#ifndef QUORVANE_PHASOR_KERNEL_KNOWN_ANSWER_CHECK_H
#define QUORVANE_PHASOR_KERNEL_KNOWN_ANSWER_CHECK_H

#include <cstdint>

#include "phasor/kernel/PhasorKernel.h"

namespace quorvane {

// The known-answer series: the windows of three periods over one series of
// kKnownAnswerPrices prices, kKnownAnswerAngles angles in all.
inline constexpr int32_t kKnownAnswerPrices = 400;
inline constexpr int32_t kKnownAnswerAngles = 264 + 131 + 61;

// The prices, from integer arithmetic alone (the same on every target): a
// random walk in cents with large swings, a NaN at 140 and 330 and +infinity
// at 200.
void KnownAnswerPrices(float (&prices)[kKnownAnswerPrices]);

// The raw angles that `kernel` gives for the known-answer series and the
// angles chained from them, in the order of KnownAnswers.h: the raw angles
// show every step's bits, where a hold rule could keep the chained angle
// still; the chained ones show the rules' limits. Each run's chain starts
// from 0.0 at kKnownAnswerRunStarts.
inline constexpr int32_t kKnownAnswerRunStarts[] = {0, 264, 264 + 131};
struct KnownAnswerAngles {
  double raw[kKnownAnswerAngles];
  double chained[kKnownAnswerAngles];
};
void KnownAnswerAnglesOf(const PhasorKernel &kernel, KnownAnswerAngles &angles);

// The cycle periods and trend states that `kernel` writes for the chained
// angles of each run (from the run's start, as an export does), each run's
// angles taken in two calls so that the second goes on from what the first
// carried (kKnownAnswerStepSplit windows into the run, in the middle of a
// vector of every kernel's lanes): the steps' division, limit, conversions,
// comparisons and the fill of the last forward step across lanes.
inline constexpr int32_t kKnownAnswerStepSplit = 13;
struct KnownAnswerSteps {
  float cyclePeriods[kKnownAnswerAngles];
  float trendStates[kKnownAnswerAngles];
};
void KnownAnswerStepsOf(const PhasorKernel &kernel, const KnownAnswerAngles &angles, KnownAnswerSteps &steps);

// `kernel` gives every committed raw and chained angle, and every cycle
// period and trend state made of them, bit for bit.
bool PassesKnownAnswers(const PhasorKernel &kernel);

// The first of `candidates` (count of them) that passes, else the baseline
// kernel, which is not checked: there is nothing slower to fall back to.
const PhasorKernel &FirstKernelPassingKnownAnswers(const PhasorKernel *const *candidates, int count);

}  // namespace quorvane

#endif
