// The phasors of consecutive windows of one series: the correlations of each
// window with one period of a cosine (real) and of a negated sine (imag).
#ifndef QUORVANE_PHASOR_PHASOR_ESTIMATOR_H
#define QUORVANE_PHASOR_PHASOR_ESTIMATOR_H

#include <cstdint>

#include "PhasorBlock.h"
#include "SumKernel.h"
#include "WindowSums.h"

namespace quorvane {

// Holds what every window of one call shares: the reference waves and their
// own sums, worked out once. A window longer than kWaveChunk positions does
// not fit: its waves are then worked out again, chunk by chunk, for each
// block of windows. Lives on the stack of one call (about 8 KiB; Estimate adds 8 KiB more).
class PhasorEstimator {
 public:
  PhasorEstimator(int32_t period, SumKernel kernel);

  // The phasors and raw angles of `windows` (at most kWindowBlock)
  // consecutive windows, the first of which ends at index `newest`. With
  // `period` < 1 no sample is read, and every phasor is (0, 0).
  void Estimate(const float *input, int32_t newest, int32_t windows, PhasorBlock &phasors);

 private:
  int32_t period_;
  const PhasorKernel &kernel_;
  bool wavesHeld_;
  WaveSums waveSums_;
  double cosine_[kWaveChunk];
  double negatedSine_[kWaveChunk];
};

}  // namespace quorvane

#endif
