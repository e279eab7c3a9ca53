// The kernel for every processor of the target: two doubles a vector (SSE2
// on x86, NEON on AArch64), or plain scalar code where there is no vector unit.
#include "math/CorrectlyRoundedMath.h"
#include "phasor/kernel/AngleStepLanes.h"
#include "phasor/kernel/LaneKernel.h"
#include "phasor/kernel/SumGroups.h"

namespace quorvane::baseline {

void AccumulateWindowSums(const float *input, int32_t newest, int32_t windows, int32_t firstPosition, int32_t length,
                          const double *cosine, const double *negatedSine, WindowSums &sums) {
  AccumulateInLanes<2, lanes::kSumGroupsBaseline>(input, newest, windows, firstPosition, length, cosine, negatedSine,
                                                  sums);
}

void FinishPhasors(double windowLength, const WaveSums &waves, const WindowSums &sums, int32_t windows,
                   PhasorBlock &block) {
  FinishPhasorsInLanes<2, Arctangents>(windowLength, waves, sums, windows, block);
}

void CyclePeriodsOfAngles(const double *angles, double previousAngle, int32_t windows, CyclePeriodCarry &carry,
                          float *output) {
  CyclePeriodsOfAnglesInLanes<2>(angles, previousAngle, windows, carry, output);
}

void TrendStatesOfAngles(const double *angles, double previousAngle, int32_t windows, float *output) {
  TrendStatesOfAnglesInLanes<2>(angles, previousAngle, windows, output);
}

}  // namespace quorvane::baseline
