// Pearson correlation of a window of samples with a reference wave.
#ifndef QUORVANE_PHASOR_CORRELATION_H
#define QUORVANE_PHASOR_CORRELATION_H

#include <cmath>
#include <cstdint>

#include "ReferenceWave.h"

namespace quorvane {

// The five running sums of one correlation pass. X is the sample, Y the
// reference value.
struct CorrelationSums {
  double sx = 0.0;
  double sy = 0.0;
  double sxx = 0.0;
  double syy = 0.0;
  double sxy = 0.0;
};

// The coefficient from the sums of `windowLength` pairs. A window without
// variance (all samples equal, or a non-finite sample that makes the variance
// NaN) has no defined correlation and gives exactly 0; so does a reference
// wave without variance.
inline double CorrelationFromSums(double windowLength, const CorrelationSums &s) {
  const double n = windowLength;
  const double varianceX = n * s.sxx - s.sx * s.sx;
  const double varianceY = n * s.syy - s.sy * s.sy;
  if (!(varianceX > 0.0 && varianceY > 0.0)) return 0.0;
  return (n * s.sxy - s.sx * s.sy) / std::sqrt(varianceY * varianceX);
}

// Correlates the `period` samples ending at `newest`, visited from newest to
// oldest, with one period of `wave`. Reads nothing when `period` < 1.
double CorrelateWithReferenceWave(const float *input, int32_t period, int32_t newest,
                                  ReferenceWave wave);

}  // namespace quorvane

#endif
