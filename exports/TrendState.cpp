#include "IndicatorSeries.h"
#include "SampleLoop.h"
#include "TrendStateStep.h"
#include "quorvane.h"

namespace quorvane {

void WriteTrendState(const float *input, int32_t period, int32_t count, float *output,
                     SumKernel kernel) {
  RunSampleLoop(input, period, count, output, kernel, [](double angle, double previousAngle) {
    return TrendStateOf(angle, angle - previousAngle);
  });
}

}  // namespace quorvane

extern "C" QUORVANE_API void QUORVANE_CALL TrendState(const float *input, int32_t period,
                                                      int32_t count, float *output) {
  quorvane::WriteTrendState(input, period, count, output, quorvane::SumKernel::Fastest);
}
