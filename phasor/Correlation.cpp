#include "Correlation.h"

namespace quorvane {

double CorrelateWithReferenceWave(const float *input, int32_t period, int32_t newest,
                                  ReferenceWave wave) {
  const double windowLength = static_cast<double>(period);
  CorrelationSums s;
  for (int32_t position = 1; position <= period; ++position) {
    const double x = static_cast<double>(input[newest - (position - 1)]);
    const double y = ReferenceValue(wave, position, windowLength);
    s.sx += x;
    s.sy += y;
    s.sxx += x * x;
    s.sxy += x * y;
    s.syy += y * y;
  }
  return CorrelationFromSums(windowLength, s);
}

}  // namespace quorvane
