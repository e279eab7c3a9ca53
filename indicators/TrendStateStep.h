// The trend state: 0 while the angle turns by more than 6 degrees a sample
// (a cycle shorter than 60 samples, the longest cycle period written),
// otherwise +1 or -1 by the half of the circle the angle lies in.
#ifndef QUORVANE_INDICATORS_TREND_STATE_STEP_H
#define QUORVANE_INDICATORS_TREND_STATE_STEP_H

#include <cstdint>

#include "indicators/SampleLoop.h"
#include "phasor/PhasorConstants.h"
#include "phasor/kernel/PhasorKernel.h"

namespace quorvane {

// In integer arithmetic on the comparisons: GCC turns selections here into
// branches, which the prices mispredict on every few samples.
inline float TrendStateOf(double angle, double step) {
  const int trending = (angle >= 90.0) | (angle <= -90.0);
  const int cycling = step > kCyclingStep;
  return static_cast<float>((1 - cycling) * (2 * trending - 1));
}

// TrendState's value at a computed sample of the angle chain.
inline float TrendStateStep(double angle, double previousAngle) { return TrendStateOf(angle, angle - previousAngle); }

// TrendState's values for a block of chained angles, in the kernel's lanes:
// the same comparisons as TrendStateStep, sample by sample.
struct TrendStatesOverAngles : StepOverAngles {
  void operator()(const PhasorKernel &kernel, const double *angles, double previousAngle, int32_t windows,
                  float *output) const {
    kernel.trendStatesOfAngles(angles, previousAngle, windows, output);
  }
};

}  // namespace quorvane

#endif
