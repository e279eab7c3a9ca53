// The kernel for processors with AVX2: four doubles a vector. Compiled with
// -mavx2 and called only where the processor and the operating system
// support it. No FMA: a fused multiply-add would change the sums' bits.
#include <immintrin.h>

#include "phasor/kernel/LaneKernel.h"
#include "math/CorrectlyRoundedMath.h"
#include "phasor/kernel/SumGroups.h"

namespace quorvane::avx2 {

void AccumulateWindowSums(const float *input, int32_t newest, int32_t windows, int32_t firstPosition,
                          int32_t length, const double *cosine, const double *negatedSine,
                          WindowSums &sums) {
  AccumulateInLanes<4, lanes::kSumGroupsAvx2>(input, newest, windows, firstPosition, length, cosine, negatedSine,
                                sums);
}

void ClearUpperVectorState() { _mm256_zeroupper(); }

void FinishPhasors(double windowLength, const WaveSums &waves, const WindowSums &sums,
                   int32_t windows, PhasorBlock &block) {
  FinishPhasorsInLanes<4, Arctangents>(windowLength, waves, sums, windows, block);
}

}  // namespace quorvane::avx2
