#include "exports/IndicatorSeries.h"
#include "indicators/CyclePeriodStep.h"
#include "indicators/SampleLoop.h"
#include "quorvane.h"

namespace quorvane {

void WriteCyclePeriods(const float *input, int32_t period, int32_t count, float *output,
                       InstructionSet instructionSet) {
  RunSampleLoop(input, period, count, output, instructionSet, CyclePeriodsOverAngles{});
}

}  // namespace quorvane

extern "C" QUORVANE_API int32_t QUORVANE_CALL CyclePeriods(const float *input, int32_t period, int32_t count,
                                                           float *output) {
  quorvane::WriteCyclePeriods(input, period, count, output, quorvane::InstructionSet::Fastest);
  return count;
}
