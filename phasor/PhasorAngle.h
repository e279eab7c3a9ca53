// From a window's phasor to its angle in degrees: the raw angle of the
// phasor, and the two rules that adjust it against the previous sample's.
#ifndef QUORVANE_PHASOR_PHASOR_ANGLE_H
#define QUORVANE_PHASOR_PHASOR_ANGLE_H

#include <cmath>

#include "ReferenceWave.h"

namespace quorvane {

// The phasor's angle, between -180 and +180 (up to a few billionths, from the
// degree divisor): 0 to 180 for a positive real part, -180 to 0 for a
// negative one, and exactly 0 when the real part is 0, whatever imag is.
inline double RawPhasorAngleFromRatio(double real, double ratio) {
  if (real == 0.0) return 0.0;
  double angle = 90.0 - std::atan(ratio) / kRadiansPerDegree;
  if (real < 0.0) angle -= 180.0;
  return angle;
}

// The same from the phasor itself; `ratio` above is imag / real.
inline double RawPhasorAngle(double real, double imag) {
  return RawPhasorAngleFromRatio(real, real == 0.0 ? 0.0 : imag / real);
}

// Lets the series run on past the -180/+180 boundary: a large positive angle
// that follows one below -90 is taken one turn lower, when that is nearer.
inline double ApplyWrapRule(double angle, double previousAngle) {
  if ((angle - previousAngle) > (std::fabs(previousAngle) - std::fabs(angle - 360.0)) &&
      angle > 90.0 && previousAngle < -90.0) {
    return angle - 360.0;
  }
  return angle;
}

// Keeps the series from stepping backwards inside two bands: the previous
// angle is held when the new one is lower and lies in either band.
inline double ApplyHoldRule(double angle, double previousAngle) {
  if (previousAngle > angle && ((angle > -135.0 && previousAngle < 135.0) ||
                                (angle < -90.0 && previousAngle < -90.0))) {
    return previousAngle;
  }
  return angle;
}

// The angle of a window, between -270 and +180 and always finite: its raw
// angle with both rules applied, in that order, against `previousAngle` (the
// previous sample's angle, or 0.0 for the first).
inline double ComputePhasorAngle(double rawAngle, double previousAngle) {
  return ApplyHoldRule(ApplyWrapRule(rawAngle, previousAngle), previousAngle);
}

}  // namespace quorvane

#endif
