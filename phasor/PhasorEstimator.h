// The phasors of consecutive windows of one series: the correlations of each
// window with one period of a cosine (real) and of a negated sine (imag).
#ifndef QUORVANE_PHASOR_PHASOR_ESTIMATOR_H
#define QUORVANE_PHASOR_PHASOR_ESTIMATOR_H

#include <cstdint>

#include "phasor/kernel/PhasorKernel.h"

namespace quorvane {

// Holds what every window of one call shares: the reference waves and their
// own sums, worked out once. A window longer than kWaveChunk positions does
// not fit: its waves are then worked out again, chunk by chunk, for each
// block of windows (the sample loop sums such windows several blocks at a
// time instead, below, unless its output overlaps its input). Lives on the
// stack of one call (about 32 KiB; Estimate adds about 28 KiB more while it
// runs).
class PhasorEstimator {
 public:
  PhasorEstimator(int32_t period, const PhasorKernel &kernel);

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

// Adds `length` consecutive positions of the two reference waves to their
// sums, one position after another in increasing order.
void AddToWaveSums(const double *cosine, const double *negatedSine, int32_t length, WaveSums &sums);

// The same phasors and raw angles as PhasorEstimator::Estimate, bit for bit,
// for a caller that holds both waves whole: cosine[p - 1] and negatedSine[p - 1]
// are the values at window position p, for every p from 1 to `period`, and
// `waveSums` their sums (AddToWaveSums over all of them). Nothing is worked
// out again, however long the window: what a stream of prices needs, which
// computes a few windows at a time.
void EstimateWithWholeWaves(const PhasorKernel &kernel, int32_t period, const WaveSums &waveSums, const double *cosine,
                            const double *negatedSine, const float *input, int32_t newest, int32_t windows,
                            PhasorBlock &phasors);

// Windows longer than kWaveChunk positions, the output apart from the input:
// the sums of kLongWindowBlocks blocks of windows are held at once, so that
// the waves of each chunk of positions (kLongWindowChunk of them), worked out
// once, serve all the blocks' windows rather than one block's. The bits are
// those of Estimate: each window still takes its positions in increasing
// order, from 0.0.
inline constexpr int32_t kLongWindowBlocks = 6;
inline constexpr int32_t kLongWindowChunk = 1024;

// The waves' own sums over all `period` positions, as PhasorEstimator works
// them out.
WaveSums WaveSumsOf(const PhasorKernel &kernel, int32_t period);

// The sums of `windows` (at most kLongWindowBlocks * kWindowBlock)
// consecutive windows of `period` positions, the first ending at `newest`:
// block b (windows b * kWindowBlock on) into sums[b].
void AccumulateLongWindows(const PhasorKernel &kernel, int32_t period, const float *input, int32_t newest,
                           int32_t windows, WindowSums (&sums)[kLongWindowBlocks]);

}  // namespace quorvane

#endif
