// The loop that every export runs: one phasor angle per computed sample,
// chained from sample to sample, turned into the export's own value.
#ifndef QUORVANE_EXPORTS_SAMPLE_LOOP_H
#define QUORVANE_EXPORTS_SAMPLE_LOOP_H

#include <algorithm>
#include <cstdint>

#include "FloatingPointEnvironment.h"
#include "PhasorAngle.h"
#include "PhasorEstimator.h"
#include "SumKernel.h"

namespace quorvane {

// Indices up to and including `period` are warm-up and never touched; with a
// negative `period` every index is computed. 64 bits, so that a `period` of
// INT32_MAX does not overflow.
inline int64_t FirstComputedIndex(int32_t period) {
  return period < 0 ? 0 : static_cast<int64_t>(period) + 1;
}

// The `count` outputs share memory with the `count` inputs.
template <typename Output>
bool Overlaps(const float *input, const Output *output, int32_t count) {
  const uintptr_t in = reinterpret_cast<uintptr_t>(input);
  const uintptr_t out = reinterpret_cast<uintptr_t>(output);
  const uintptr_t n = static_cast<uintptr_t>(count);
  return out < in + n * sizeof(float) && in < out + n * sizeof(Output);
}

// For every computed index i, in increasing order, works out the angle of the
// window ending at i against the previous angle (0.0 at the start of every
// call) and writes ownStep(angle, previousAngle) to output[i]. A null array
// reads and writes nothing.
//
// Windows are summed a block at a time, before any of the block's outputs is
// written. Where the output overlaps the input, later windows must read the
// values already written: blocks are then one window long, so that each
// window is read only after the previous sample was written.
template <typename Output, typename OwnStep>
void RunSampleLoop(const float *input, int32_t period, int32_t count, Output *output,
                   SumKernel kernel, OwnStep &&ownStep) {
  if (input == nullptr || output == nullptr) return;
  const int64_t first = FirstComputedIndex(period);
  if (first >= count) return;
  const ScopedFloatingPointEnvironment environment;
  if (kernel == SumKernel::Fastest) kernel = ChooseSumKernel((count - first) * std::max(period, 0));

  PhasorEstimator estimator(period, kernel);
  const int64_t block = Overlaps(input, output, count) ? 1 : kWindowBlock;
  PhasorBlock phasors;
  double previousAngle = 0.0;
  for (int64_t start = first; start < count; start += block) {
    const int32_t windows = static_cast<int32_t>(std::min(block, count - start));
    estimator.Estimate(input, static_cast<int32_t>(start), windows, phasors);
    for (size_t j = 0; j < static_cast<size_t>(windows); ++j) {
      const double angle = ComputePhasorAngle(phasors.rawAngle[j], previousAngle);
      output[static_cast<size_t>(start) + j] = ownStep(angle, previousAngle);
      previousAngle = angle;
    }
  }
}

}  // namespace quorvane

#endif
