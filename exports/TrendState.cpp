#include "exports/IndicatorSeries.h"
#include "indicators/SampleLoop.h"
#include "indicators/TrendStateStep.h"
#include "quorvane.h"

namespace quorvane {

void WriteTrendState(const float *input, int32_t period, int32_t count, float *output, InstructionSet instructionSet) {
  RunSampleLoop(input, period, count, output, instructionSet, TrendStatesOverAngles{});
}

}  // namespace quorvane

extern "C" QUORVANE_API void QUORVANE_CALL TrendState(const float *input, int32_t period, int32_t count,
                                                      float *output) {
  quorvane::WriteTrendState(input, period, count, output, quorvane::InstructionSet::Fastest);
}
