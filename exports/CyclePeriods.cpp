#include "CyclePeriodStep.h"
#include "IndicatorSeries.h"
#include "SampleLoop.h"
#include "quorvane.h"

namespace quorvane {

void WriteCyclePeriods(const float *input, int32_t period, int32_t count, float *output,
                       SumKernel kernel) {
  CyclePeriodTracker tracker;
  RunSampleLoop(input, period, count, output, kernel, [&tracker](double angle, double previousAngle) {
    return static_cast<float>(tracker.Next(angle - previousAngle));
  });
}

}  // namespace quorvane

extern "C" QUORVANE_API int32_t QUORVANE_CALL CyclePeriods(const float *input, int32_t period,
                                                           int32_t count, float *output) {
  quorvane::WriteCyclePeriods(input, period, count, output, quorvane::SumKernel::Fastest);
  return count;
}
