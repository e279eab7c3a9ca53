// The phasors of a block of consecutive windows, and their raw angles: all
// that the sequential tail (the wrap and hold rules) needs of each.
#ifndef QUORVANE_PHASOR_PHASOR_BLOCK_H
#define QUORVANE_PHASOR_PHASOR_BLOCK_H

#include "WindowSums.h"

namespace quorvane {

// The imaginary part itself is not kept: only its ratio to the real part is
// needed.
struct PhasorBlock {
  double real[kWindowBlock];
  double ratio[kWindowBlock];     // imag / real; not used where real is 0
  double rawAngle[kWindowBlock];  // the raw angle, before the rules
};

// The sums over the reference waves alone: the same for every window.
struct WaveSums {
  double cosine = 0.0, cosineSquared = 0.0;
  double negatedSine = 0.0, negatedSineSquared = 0.0;
};

// Turns the finished sums of `windows` windows into their phasors and
// ratios; one per instruction set, like the window-sum kernels.
void FinishPhasorsBaseline(double windowLength, const WaveSums &waves, const WindowSums &sums,
                           int32_t windows, PhasorBlock &block);
void FinishPhasorsAvx2(double windowLength, const WaveSums &waves, const WindowSums &sums,
                       int32_t windows, PhasorBlock &block);

}  // namespace quorvane

#endif
