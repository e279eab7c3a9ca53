// The phasor angle as PhasorIndicator writes it: the chain's angle, rounded
// to float.
#ifndef QUORVANE_INDICATORS_PHASOR_INDICATOR_STEP_H
#define QUORVANE_INDICATORS_PHASOR_INDICATOR_STEP_H

namespace quorvane {

// PhasorIndicator's value at a computed sample of the angle chain.
inline float PhasorIndicatorStep(double angle, double /*previousAngle*/) { return static_cast<float>(angle); }

}  // namespace quorvane

#endif
