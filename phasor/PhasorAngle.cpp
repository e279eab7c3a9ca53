#include "PhasorAngle.h"

#include "Correlation.h"
#include "PhasorRules.h"

namespace quorvane {

double ComputePhasorAngle(const float *input, int32_t period, double previousAngle,
                          int32_t newest) {
  const double real = CorrelateWithReferenceWave(input, period, newest, ReferenceWave::Cosine);
  const double imag = CorrelateWithReferenceWave(input, period, newest, ReferenceWave::NegatedSine);
  return AdjustedPhasorAngle(real, imag, previousAngle);
}

}  // namespace quorvane
