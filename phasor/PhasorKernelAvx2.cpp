// The kernel for processors with AVX2: four doubles a vector. Compiled with
// -mavx2 and called only where the processor and the operating system
// support it. No FMA: a fused multiply-add would change the sums' bits.
#include <immintrin.h>

#include "PhasorKernel.h"

namespace quorvane {

void AccumulateWindowSumsAvx2(const float *input, int32_t newest, int32_t windows,
                              int32_t firstPosition, int32_t length, const double *cosine,
                              const double *negatedSine, WindowSums &sums) {
#if defined(__i386__)
  constexpr int kGroups = 1;  // eight vector registers
#else
  constexpr int kGroups = 3;  // sixteen vector registers: 12 sums, 2 wave values, 1 sample
#endif
  AccumulateInLanes<4, kGroups>(input, newest, windows, firstPosition, length, cosine, negatedSine,
                                sums);
}

// Leaves the upper halves of the vector registers clean, so that the SSE code
// that follows pays no penalty for AVX state that the host left dirty.
void ClearUpperVectorState() { _mm256_zeroupper(); }

void FinishPhasorsAvx2(double windowLength, const WaveSums &waves, const WindowSums &sums,
                       int32_t windows, PhasorBlock &block) {
  FinishPhasorsInLanes<4>(windowLength, waves, sums, windows, block);
}

}  // namespace quorvane
