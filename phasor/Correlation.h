// Pearson correlation of a window of samples with a reference wave, from the
// running sums of the window (X) and the wave (Y).
#ifndef QUORVANE_PHASOR_CORRELATION_H
#define QUORVANE_PHASOR_CORRELATION_H

#include <cmath>

namespace quorvane {

// The coefficient from the sums over `windowLength` pairs. A window without
// variance (all samples equal, or a non-finite sample, which makes the
// variance NaN) has no defined correlation and gives exactly 0; so does a
// reference wave without variance.
inline double CorrelationFromSums(double windowLength, double sx, double sy, double sxx, double syy,
                                  double sxy) {
  const double n = windowLength;
  const double varianceX = n * sxx - sx * sx;
  const double varianceY = n * syy - sy * sy;
  if (!(varianceX > 0.0 && varianceY > 0.0)) return 0.0;
  return (n * sxy - sx * sy) / std::sqrt(varianceY * varianceX);
}

}  // namespace quorvane

#endif
