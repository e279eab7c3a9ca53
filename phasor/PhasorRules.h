// From the phasor (real, imag) to an angle in degrees, and the two rules that
// adjust that angle against the previous sample's.
#ifndef QUORVANE_PHASOR_PHASOR_RULES_H
#define QUORVANE_PHASOR_PHASOR_RULES_H

#include <cmath>

#include "ReferenceWave.h"

namespace quorvane {

// The phasor's angle, between -180 and +180 (up to a few billionths, from the
// degree divisor): 0 to 180 for a positive real part, -180 to 0 for a
// negative one, and exactly 0 when the real part is 0, whatever imag is.
inline double RawPhasorAngle(double real, double imag) {
  if (real == 0.0) return 0.0;
  double angle = 90.0 - std::atan(imag / real) / kRadiansPerDegree;
  if (real < 0.0) angle -= 180.0;
  return angle;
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

// The raw angle of the phasor with both rules applied, in that order.
inline double AdjustedPhasorAngle(double real, double imag, double previousAngle) {
  return ApplyHoldRule(ApplyWrapRule(RawPhasorAngle(real, imag), previousAngle), previousAngle);
}

}  // namespace quorvane

#endif
