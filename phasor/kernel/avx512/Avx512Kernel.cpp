// The kernel for processors with AVX-512 (F, DQ and VL): eight doubles a
// vector, in thirty-two registers. Compiled with those flags and -mno-fma
// -ffp-contract=off, and called only where the processor has them and the
// operating system saves the 512-bit registers and the mask registers.
#include "math/avx512/Avx512Intrinsics.h"

#include "math/CorrectlyRoundedMath.h"
#include "phasor/kernel/AngleStepLanes.h"
#include "phasor/kernel/LaneKernel.h"
#include "phasor/kernel/SumGroups.h"

namespace quorvane::avx512 {

void AccumulateWindowSums(const float *input, int32_t newest, int32_t windows, int32_t firstPosition, int32_t length,
                          const double *cosine, const double *negatedSine, WindowSums &sums) {
  AccumulateInLanes<8, lanes::kSumGroupsAvx512>(input, newest, windows, firstPosition, length, cosine, negatedSine,
                                                sums);
}

void FinishPhasors(double windowLength, const WaveSums &waves, const WindowSums &sums, int32_t windows,
                   PhasorBlock &block) {
  FinishPhasorsInLanes<8, Arctangents>(windowLength, waves, sums, windows, block);
}

void CyclePeriodsOfAngles(const double *angles, double previousAngle, int32_t windows, CyclePeriodCarry &carry,
                          float *output) {
  CyclePeriodsOfAnglesInLanes<8>(angles, previousAngle, windows, carry, output);
}

void TrendStatesOfAngles(const double *angles, double previousAngle, int32_t windows, float *output) {
  TrendStatesOfAnglesInLanes<8>(angles, previousAngle, windows, output);
}

}  // namespace quorvane::avx512
