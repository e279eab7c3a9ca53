#include "phasor/PhasorEstimator.h"

#include <algorithm>

#include "phasor/ReferenceWave.h"

namespace quorvane {

namespace {

int32_t ChunkLength(int32_t period, int64_t firstPosition) {
  return static_cast<int32_t>(std::min<int64_t>(kWaveChunk, period - firstPosition + 1));
}

// The window sums, a chunk of positions at a time in increasing order, and
// the phasors made from them. wavesOfChunk(first, length, cosine, negatedSine)
// points the two at the waves' values from position `first` on.
template <typename WavesOfChunk>
void EstimateInChunks(const PhasorKernel &kernel, int32_t period, const WaveSums &waveSums, const float *input,
                      int32_t newest, int32_t windows, PhasorBlock &phasors, WavesOfChunk &&wavesOfChunk) {
  // Set by the chunk from position 1; a window of no positions keeps zero sums.
  WindowSums sums;
  if (period < 1) sums = WindowSums{};

  for (int64_t first = 1; first <= period; first += kWaveChunk) {
    const int32_t length = ChunkLength(period, first);
    const double *cosine = nullptr;
    const double *negatedSine = nullptr;
    wavesOfChunk(static_cast<int32_t>(first), length, cosine, negatedSine);
    kernel.accumulateWindowSums(input, newest, windows, static_cast<int32_t>(first), length, cosine, negatedSine, sums);
  }

  kernel.finishPhasors(static_cast<double>(period), waveSums, sums, windows, phasors);
}

}  // namespace

void AddToWaveSums(const double *cosine, const double *negatedSine, int32_t length, WaveSums &sums) {
  for (int32_t q = 0; q < length; ++q) {
    sums.cosine += cosine[q];
    sums.cosineSquared += cosine[q] * cosine[q];
    sums.negatedSine += negatedSine[q];
    sums.negatedSineSquared += negatedSine[q] * negatedSine[q];
  }
}

PhasorEstimator::PhasorEstimator(int32_t period, const PhasorKernel &kernel)
    : period_(period), kernel_(kernel), wavesHeld_(period <= kWaveChunk) {
  // The waves' own sums, over all positions in increasing order. When the
  // whole wave fits, the one chunk filled here stays for every window.
  for (int64_t first = 1; first <= period; first += kWaveChunk) {
    const int32_t length = ChunkLength(period, first);
    FillReferenceWaves(kernel, period, static_cast<int32_t>(first), length, cosine_, negatedSine_);
    AddToWaveSums(cosine_, negatedSine_, length, waveSums_);
  }
}

void PhasorEstimator::Estimate(const float *input, int32_t newest, int32_t windows, PhasorBlock &phasors) {
  EstimateInChunks(kernel_, period_, waveSums_, input, newest, windows, phasors,
                   [this](int32_t first, int32_t length, const double *&cosine, const double *&negatedSine) {
                     if (!wavesHeld_) FillReferenceWaves(kernel_, period_, first, length, cosine_, negatedSine_);
                     cosine = cosine_;
                     negatedSine = negatedSine_;
                   });
}

void EstimateWithWholeWaves(const PhasorKernel &kernel, int32_t period, const WaveSums &waveSums, const double *cosine,
                            const double *negatedSine, const float *input, int32_t newest, int32_t windows,
                            PhasorBlock &phasors) {
  EstimateInChunks(
      kernel, period, waveSums, input, newest, windows, phasors,
      [cosine, negatedSine](int32_t first, int32_t, const double *&chunkCosine, const double *&chunkNegatedSine) {
        chunkCosine = cosine + (first - 1);
        chunkNegatedSine = negatedSine + (first - 1);
      });
}

WaveSums WaveSumsOf(const PhasorKernel &kernel, int32_t period) {
  double cosine[kLongWindowChunk];
  double negatedSine[kLongWindowChunk];
  WaveSums sums;
  for (int64_t first = 1; first <= period; first += kLongWindowChunk) {
    const int32_t length = static_cast<int32_t>(std::min<int64_t>(kLongWindowChunk, period - first + 1));
    FillReferenceWaves(kernel, period, static_cast<int32_t>(first), length, cosine, negatedSine);
    AddToWaveSums(cosine, negatedSine, length, sums);
  }
  return sums;
}

void AccumulateLongWindows(const PhasorKernel &kernel, int32_t period, const float *input, int32_t newest,
                           int32_t windows, WindowSums (&sums)[kLongWindowBlocks]) {
  double cosine[kLongWindowChunk];
  double negatedSine[kLongWindowChunk];
  for (int64_t first = 1; first <= period; first += kLongWindowChunk) {
    const int32_t length = static_cast<int32_t>(std::min<int64_t>(kLongWindowChunk, period - first + 1));
    FillReferenceWaves(kernel, period, static_cast<int32_t>(first), length, cosine, negatedSine);
    for (int32_t b = 0; b * kWindowBlock < windows; ++b) {
      const int32_t blockWindows = std::min(kWindowBlock, windows - b * kWindowBlock);
      kernel.accumulateWindowSums(input, newest + b * kWindowBlock, blockWindows, static_cast<int32_t>(first), length,
                                  cosine, negatedSine, sums[b]);
    }
  }
}

}  // namespace quorvane
