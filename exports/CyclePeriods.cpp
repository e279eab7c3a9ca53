#include "CyclePeriodStep.h"
#include "SampleLoop.h"
#include "quorvane.h"

extern "C" QUORVANE_API int32_t QUORVANE_CALL CyclePeriods(const float *input, int32_t period,
                                                           int32_t count, float *output) {
  quorvane::CyclePeriodTracker tracker;
  quorvane::RunSampleLoop(input, period, count, output,
                          [&tracker](double angle, double previousAngle) {
                            return static_cast<float>(tracker.Next(angle - previousAngle));
                          });
  return count;
}
