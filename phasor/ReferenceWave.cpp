#include "ReferenceWave.h"

#include <cmath>

namespace quorvane {

void FillReferenceWaves(int32_t period, int32_t firstPosition, int32_t length, double *cosine,
                        double *negatedSine) {
  const double windowLength = static_cast<double>(period);
  for (int32_t i = 0; i < length; ++i) {
    cosine[i] = std::cos(ReferencePhase(firstPosition + i, windowLength));
  }
  for (int32_t i = 0; i < length; ++i) {
    negatedSine[i] = -std::sin(ReferencePhase(firstPosition + i, windowLength));
  }
}

}  // namespace quorvane
