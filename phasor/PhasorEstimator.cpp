#include "PhasorEstimator.h"

#include <algorithm>

#include "PhasorAngle.h"
#include "ReferenceWave.h"
#include "SumKernel.h"

namespace quorvane {

namespace {

int32_t ChunkLength(int32_t period, int64_t firstPosition) {
  return static_cast<int32_t>(std::min<int64_t>(kWaveChunk, period - firstPosition + 1));
}

}  // namespace

PhasorEstimator::PhasorEstimator(int32_t period, SumKernel kernel)
    : period_(period), kernel_(KernelFunctions(kernel)), wavesHeld_(period <= kWaveChunk) {
  // The waves' own sums, over all positions in increasing order. When the
  // whole wave fits, the one chunk filled here stays for every window.
  for (int64_t first = 1; first <= period; first += kWaveChunk) {
    const int32_t length = ChunkLength(period, first);
    FillReferenceWaves(period, static_cast<int32_t>(first), length, cosine_, negatedSine_);
    for (int32_t q = 0; q < length; ++q) {
      waveSums_.cosine += cosine_[q];
      waveSums_.cosineSquared += cosine_[q] * cosine_[q];
      waveSums_.negatedSine += negatedSine_[q];
      waveSums_.negatedSineSquared += negatedSine_[q] * negatedSine_[q];
    }
  }
}

void PhasorEstimator::Estimate(const float *input, int32_t newest, int32_t windows,
                               PhasorBlock &phasors) {
  WindowSums sums;
  const size_t n = static_cast<size_t>(windows);
  std::fill(sums.sx, sums.sx + n, 0.0);
  std::fill(sums.sxx, sums.sxx + n, 0.0);
  std::fill(sums.sxCosine, sums.sxCosine + n, 0.0);
  std::fill(sums.sxNegatedSine, sums.sxNegatedSine + n, 0.0);

  for (int64_t first = 1; first <= period_; first += kWaveChunk) {
    const int32_t length = ChunkLength(period_, first);
    if (!wavesHeld_) FillReferenceWaves(period_, static_cast<int32_t>(first), length, cosine_, negatedSine_);
    kernel_.accumulateWindowSums(input, newest, windows, static_cast<int32_t>(first), length, cosine_,
                                 negatedSine_, sums);
  }

  kernel_.finishPhasors(static_cast<double>(period_), waveSums_, sums, windows, phasors);

  // The arctangents, one window after another but independent of each other,
  // so that the processor overlaps them; the rules that chain the windows
  // come after. (Skipping the arctangent where the hold rule is sure to keep
  // the previous angle saved 28% of the calls on random walks, but its branch
  // could not be predicted and cost more than the calls it saved.)
  for (size_t j = 0; j < n; ++j) {
    phasors.rawAngle[j] = RawPhasorAngleFromRatio(phasors.real[j], phasors.ratio[j]);
  }
}

}  // namespace quorvane
