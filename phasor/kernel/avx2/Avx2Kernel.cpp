// The kernel for processors with AVX2: four doubles a vector. Compiled with
// -mavx2 and called only where the processor and the operating system
// support it. No FMA: a fused multiply-add would change the sums' bits.
#include <immintrin.h>

#include "math/CorrectlyRoundedMath.h"
#include "phasor/kernel/AngleStepLanes.h"
#include "phasor/kernel/LaneKernel.h"
#include "phasor/kernel/SumGroups.h"

namespace quorvane::avx2 {

void AccumulateWindowSums(const float *input, int32_t newest, int32_t windows, int32_t firstPosition, int32_t length,
                          const double *cosine, const double *negatedSine, WindowSums &sums) {
  AccumulateInLanes<4, lanes::kSumGroupsAvx2>(input, newest, windows, firstPosition, length, cosine, negatedSine, sums);
}

void ClearUpperVectorState() { _mm256_zeroupper(); }

void FinishPhasors(double windowLength, const WaveSums &waves, const WindowSums &sums, int32_t windows,
                   PhasorBlock &block) {
  FinishPhasorsInLanes<4, Arctangents>(windowLength, waves, sums, windows, block);
}

void CyclePeriodsOfAngles(const double *angles, double previousAngle, int32_t windows, CyclePeriodCarry &carry,
                          float *output) {
  CyclePeriodsOfAnglesInLanes<4>(angles, previousAngle, windows, carry, output);
}

void TrendStatesOfAngles(const double *angles, double previousAngle, int32_t windows, float *output) {
  TrendStatesOfAnglesInLanes<4>(angles, previousAngle, windows, output);
}

}  // namespace quorvane::avx2
