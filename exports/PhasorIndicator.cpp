#include "SampleLoop.h"
#include "quorvane.h"

extern "C" QUORVANE_API void QUORVANE_CALL PhasorIndicator(const float *input, int32_t period,
                                                           int32_t count, float *output) {
  quorvane::RunSampleLoop(input, period, count, output,
                          [](double angle, double) { return static_cast<float>(angle); });
}
