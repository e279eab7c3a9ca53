// The two reference waves that a window is correlated with: one period of a
// cosine and one period of a negated sine, sampled at the window positions.
#ifndef QUORVANE_PHASOR_REFERENCE_WAVE_H
#define QUORVANE_PHASOR_REFERENCE_WAVE_H

#include <cstdint>

#include "phasor/PhasorConstants.h"
#include "phasor/kernel/PhasorKernel.h"

namespace quorvane {

// Phase of window position `position` (1 = newest sample) in a window of
// `windowLength` samples: the integer position - 1 is scaled by the circle
// first and divided by the length second, in that order.
inline double ReferencePhase(int32_t position, double windowLength) {
  return (static_cast<double>(position - 1) * kFullCircle) / windowLength;
}

// The cosine and the negated sine at `length` consecutive window positions
// from `firstPosition`, correctly rounded (math/CorrectlyRoundedMath.h), in
// the lanes of `kernel`'s instruction set: the same bits from every kernel.
void FillReferenceWaves(const PhasorKernel &kernel, int32_t period, int32_t firstPosition, int32_t length,
                        double *cosine, double *negatedSine);

}  // namespace quorvane

#endif
