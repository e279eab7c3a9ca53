#include "SampleLoop.h"
#include "TrendStateStep.h"
#include "quorvane.h"

extern "C" QUORVANE_API void QUORVANE_CALL TrendState(const float *input, int32_t period,
                                                      int32_t count, float *output) {
  quorvane::RunSampleLoop(input, period, count, output, [](double angle, double previousAngle) {
    return quorvane::TrendStateOf(angle, angle - previousAngle);
  });
}
