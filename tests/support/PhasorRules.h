// The phasor's raw angle for one window and the two rules that adjust it,
// written as they read, one value at a time: what the suite checks the
// library's forms against (the kernels' raw angles and rule limits in
// phasor/kernel/LaneKernel.h, the chain's ChainAngle in phasor/PhasorAngle.h).
#ifndef QUORVANE_TESTS_SUPPORT_PHASOR_RULES_H
#define QUORVANE_TESTS_SUPPORT_PHASOR_RULES_H

#include <cmath>

#include "math/CorrectlyRoundedMath.h"
#include "phasor/PhasorConstants.h"

namespace quorvane {

// The phasor's angle, between -180 and +180 (up to a few billionths, from the
// degree divisor): 0 to 180 for a positive real part, -180 to 0 for a
// negative one, and exactly 0 when the real part is 0, whatever imag is.
inline double RawPhasorAngleFromRatio(double real, double ratio) {
  if (real == 0.0) return 0.0;
  double angle = 90.0 - math::Arctangent(ratio) / kRadiansPerDegree;
  if (real < 0.0) angle -= 180.0;
  return angle;
}

// The same from the phasor itself; `ratio` above is imag / real.
inline double RawPhasorAngle(double real, double imag) {
  return RawPhasorAngleFromRatio(real, real == 0.0 ? 0.0 : imag / real);
}

// The two rules as they read.

// Lets the series run on past the -180/+180 boundary: a large positive angle
// that follows one below -90 is taken one turn lower, when that is nearer.
inline double ApplyWrapRule(double angle, double previousAngle) {
  if ((angle - previousAngle) > (std::fabs(previousAngle) - std::fabs(angle - 360.0)) && angle > 90.0 &&
      previousAngle < -90.0) {
    return angle - 360.0;
  }
  return angle;
}

// Keeps the series from stepping backwards inside two bands: the previous
// angle is held when the new one is lower and lies in either band.
inline double ApplyHoldRule(double angle, double previousAngle) {
  const bool hold =
      previousAngle > angle && ((angle > -135.0 && previousAngle < 135.0) || (angle < -90.0 && previousAngle < -90.0));
  return hold ? previousAngle : angle;
}

}  // namespace quorvane

#endif
