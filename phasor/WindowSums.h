// The running sums of consecutive windows of one series: the samples X, their
// squares, and their products with the two reference waves. The sums over the
// reference waves alone are the same for every window and are kept apart.
#ifndef QUORVANE_PHASOR_WINDOW_SUMS_H
#define QUORVANE_PHASOR_WINDOW_SUMS_H

#include <cstdint>

namespace quorvane {

// Windows whose sums are held at once.
inline constexpr int32_t kWindowBlock = 256;

// Window positions whose reference values are held at once.
inline constexpr int32_t kWaveChunk = 512;

struct WindowSums {
  double sx[kWindowBlock];
  double sxx[kWindowBlock];
  double sxCosine[kWindowBlock];
  double sxNegatedSine[kWindowBlock];
};

// How the sums are formed: every kernel gives the same bits, only faster or
// slower. Fastest picks the fastest that this processor can run.
enum class SumKernel { Fastest, Baseline, Avx2 };

// The kernels, one per translation unit and instruction set (the AVX2 one on
// x86 targets only). Each adds window positions firstPosition .. firstPosition
// + length - 1 to the sums of `windows` consecutive windows, the first of
// which ends at index `newest`; cosine[q] and negatedSine[q] are the reference
// values at position firstPosition + q. Each window's sums take its positions
// in increasing order, one rounding per operation, exactly as a window summed
// on its own.
void AccumulateWindowSumsBaseline(const float *input, int32_t newest, int32_t windows,
                                  int32_t firstPosition, int32_t length, const double *cosine,
                                  const double *negatedSine, WindowSums &sums);
void AccumulateWindowSumsAvx2(const float *input, int32_t newest, int32_t windows,
                              int32_t firstPosition, int32_t length, const double *cosine,
                              const double *negatedSine, WindowSums &sums);

}  // namespace quorvane

#endif
