// From a window's raw angle to its angle in degrees: the two rules that
// adjust it against the previous sample's angle, in the library's two forms
// of them: ComputePhasorAngle for one window (a push), ChainAngle for the
// windows of a block, whose limits the kernel works out in its lanes. The
// rules as they read, and the raw angle of one phasor, are in
// tests/support/PhasorRules.h, which the suite checks both forms against.
//
// The wrap rule lets the series run on past the -180/+180 boundary: a large
// positive angle that follows one below -90 is taken one turn lower, when
// that is nearer. The hold rule then keeps the series from stepping backwards
// inside two bands: the previous angle is held when the new one is lower and
// lies above -135 after a previous angle below 135, or below -90 after one
// below -90.
#ifndef QUORVANE_PHASOR_PHASOR_ANGLE_H
#define QUORVANE_PHASOR_PHASOR_ANGLE_H

#include <limits>

namespace quorvane {

// The angle of one window, as a push works it out: both rules in one
// function, with branches, the wrap rule decided by its last two comparisons
// alone. Between -270 and +180 and always finite, against `previousAngle`
// (the previous sample's angle, or 0.0 for the first).
//
// On the chain the raw angle lies within [-180, 180] and the previous angle
// within [-270, 180] (each to within a few billionths), and there the wrap
// rule's first comparison holds whenever the other two do: with angle > 90
// and previous < -90, its left side is at least 180 and its right side is
// its left side less 360, up to rounding errors near 1e-13. The rule is
// therefore decided by the other two alone, with the same values
// (tests/phasor/PhasorRulesTest.cpp checks this form against the rules as they
// read, and ChainAngle against both). For one window at a time it is quicker
// than working out the limits first: a push measures 3 to 4 ns less with it.
inline double ComputePhasorAngle(double rawAngle, double previousAngle) {
  const bool wrap = (rawAngle > 90.0) & (previousAngle < -90.0);
  const double angle = wrap ? rawAngle - 360.0 : rawAngle;
  if (!(previousAngle > angle)) return angle;
  const bool inBand = (angle > -135.0 && previousAngle < 135.0) || (angle < -90.0 && previousAngle < -90.0);
  return inBand ? previousAngle : angle;
}

// What the two rules need of a raw angle besides the angle itself, worked
// out before the previous angle is known: in the kernel's lanes, a block of
// windows at once (PhasorBlock), so that the chain compares the previous
// angle with three values and selects, without branches.
//  wrapped    the raw angle one turn lower, as the wrap rule gives it;
//  holdBelow  the hold rule keeps a previous angle above the raw one only
//             below this: 135 where the raw angle lies above -135, else -90;
//  wrapBelow  the wrap rule applies after a previous angle below this: -90
//             where the raw angle lies above 90, else NaN (never).
struct RuleLimits {
  double wrapped, holdBelow, wrapBelow;
};

// The same for one raw angle.
inline RuleLimits RuleLimitsOf(double rawAngle) {
  return {rawAngle - 360.0, rawAngle > -135.0 ? 135.0 : -90.0,
          rawAngle > 90.0 ? -90.0 : std::numeric_limits<double>::quiet_NaN()};
}

// The angle of a window: its raw angle with both rules applied, in that
// order, against `previousAngle` (the previous sample's angle, or 0.0 for the
// first), between -270 and +180 and always finite on the chain. Computed from
// the raw angle, its limits and the previous angle, it gives the rules' value
// bit for bit for any raw and previous angle (NaN and infinities included, not
// only the chain's range). Why they agree, case by case:
//  - The wrap rule applies exactly where raw > 90 and previous < -90, that is
//    where previous < wrapBelow (a comparison with NaN is false). The angle
//    is then `wrapped`, and the hold band test reads (wrapped > -135 and
//    previous < 135) or (wrapped < -90 and previous < -90): the second half
//    holds whenever the first fails, since every number lies above -135 or
//    below -90 and previous < -90 here. So the previous angle is held exactly
//    where it exceeds `wrapped`: the larger of the two, `wrapped` on a tie.
//  - Otherwise the angle is the raw one, and is held where previous > raw and
//    (raw > -135 and previous < 135, or raw < -90 and previous < -90). Where
//    raw > -135 the second pair adds nothing (previous < -90 implies
//    previous < 135), and where raw <= -135 the first pair is false and raw <
//    -90 is true: held exactly where raw < previous < holdBelow.
// Each result is one of the values the rules return (previous, raw, or
// raw - 360 rounded once), so the bits are theirs, signed zeros included.
//
// Written as plain selections: GCC keeps some of them as branches, which on
// price series predict well from 12 positions up. A form of mask operations
// alone measured faster only on long series of the shortest windows (10% at
// 6 positions, 2% at 10) and slower from 12 positions on and on short series.
inline double ChainAngle(double rawAngle, const RuleLimits &limits, double previousAngle) {
  const double wrappedResult = previousAngle > limits.wrapped ? previousAngle : limits.wrapped;
  const bool held = (rawAngle < previousAngle) & (previousAngle < limits.holdBelow);
  const double unwrappedResult = held ? previousAngle : rawAngle;
  return previousAngle < limits.wrapBelow ? wrappedResult : unwrappedResult;
}

}  // namespace quorvane

#endif
