// The loop that every export runs: one phasor angle per computed sample,
// chained from sample to sample, turned into the export's own value.
#ifndef QUORVANE_EXPORTS_SAMPLE_LOOP_H
#define QUORVANE_EXPORTS_SAMPLE_LOOP_H

#include <cstdint>

#include "FloatingPointEnvironment.h"
#include "PhasorAngle.h"

namespace quorvane {

// Indices up to and including `period` are warm-up and never touched; with a
// negative `period` every index is computed. 64 bits, so that a `period` of
// INT32_MAX does not overflow.
inline int64_t FirstComputedIndex(int32_t period) {
  return period < 0 ? 0 : static_cast<int64_t>(period) + 1;
}

// For every computed index i, in increasing order, works out the angle of the
// window ending at i against the previous angle (0.0 at the start of every
// call) and writes ownStep(angle, previousAngle) to output[i]. The window of
// sample i is read before output[i] is written, so an output that overlaps
// the input feeds written values into later windows. A null array reads and
// writes nothing.
template <typename OwnStep>
void RunSampleLoop(const float *input, int32_t period, int32_t count, float *output,
                   OwnStep &&ownStep) {
  if (input == nullptr || output == nullptr) return;
  const ScopedFloatingPointEnvironment environment;
  double previousAngle = 0.0;
  for (int64_t i = FirstComputedIndex(period); i < count; ++i) {
    const int32_t newest = static_cast<int32_t>(i);
    const double angle = ComputePhasorAngle(input, period, previousAngle, newest);
    output[newest] = ownStep(angle, previousAngle);
    previousAngle = angle;
  }
}

}  // namespace quorvane

#endif
