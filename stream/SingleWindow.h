// The raw angle of a single window, as a push needs it: the window's sums
// taken straight from the prices where they lie, and finished by the kernel.
// The same bits as the kernels give the window summed with others: each
// window's sums take its positions in increasing order, one rounding per
// operation.
#ifndef QUORVANE_STREAM_SINGLE_WINDOW_H
#define QUORVANE_STREAM_SINGLE_WINDOW_H

#include <cstdint>

#include "phasor/kernel/PhasorKernel.h"

namespace quorvane {

// The raw angle of the window of `period` prices whose newest is `newest`
// and in which before[-k] is the price k samples before the newest, for k
// from 1 to period - 1 (nothing else of `before` is read). cosine[q] and
// negatedSine[q] are the waves at position q + 1, waveSums their sums.
double SingleWindowRawAngle(const PhasorKernel &kernel, int32_t period, const WaveSums &waveSums, const double *cosine,
                            const double *negatedSine, float newest, const float *before);

// The same from prices of any type that widens exactly to double: the floats
// a stream holds, or (for the benchmark that weighs keeping them as doubles)
// the same prices widened beforehand. From 0.0, as the kernels start every
// window (0.0 plus a first -0.0 is 0.0).
template <typename Price>
double SingleWindowRawAngleOf(const PhasorKernel &kernel, int32_t period, const WaveSums &waveSums,
                              const double *cosine, const double *negatedSine, Price newest, const Price *before) {
  double sx = 0.0, sxx = 0.0, sxc = 0.0, sxs = 0.0;
  double x = static_cast<double>(newest);
  for (int32_t q = 0;;) {
    sx += x;
    sxx += x * x;
    sxc += x * cosine[q];
    sxs += x * negatedSine[q];
    if (++q == period) break;
    x = static_cast<double>(before[-q]);
  }
  WindowSums sums;
  sums.sx[0] = sx;
  sums.sxx[0] = sxx;
  sums.sxCosine[0] = sxc;
  sums.sxNegatedSine[0] = sxs;
  PhasorBlock phasors;
  kernel.finishPhasors(static_cast<double>(period), waveSums, sums, 1, phasors);
  return phasors.rawAngle[0];
}

}  // namespace quorvane

#endif
