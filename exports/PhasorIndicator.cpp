#include "IndicatorSeries.h"
#include "SampleLoop.h"
#include "quorvane.h"

namespace quorvane {

void WritePhasorIndicator(const float *input, int32_t period, int32_t count, float *output,
                          SumKernel kernel) {
  RunSampleLoop(input, period, count, output, kernel,
                [](double angle, double) { return static_cast<float>(angle); });
}

void WriteAngleSeries(const float *input, int32_t period, int32_t count, double *angles,
                      SumKernel kernel) {
  RunSampleLoop(input, period, count, angles, kernel, [](double angle, double) { return angle; });
}

}  // namespace quorvane

extern "C" QUORVANE_API void QUORVANE_CALL PhasorIndicator(const float *input, int32_t period,
                                                           int32_t count, float *output) {
  quorvane::WritePhasorIndicator(input, period, count, output, quorvane::SumKernel::Fastest);
}
