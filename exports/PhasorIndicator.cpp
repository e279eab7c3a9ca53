#include "exports/IndicatorSeries.h"
#include "indicators/PhasorIndicatorStep.h"
#include "indicators/SampleLoop.h"
#include "quorvane.h"

namespace quorvane {

void WritePhasorIndicator(const float *input, int32_t period, int32_t count, float *output,
                          InstructionSet instructionSet) {
  RunSampleLoop(input, period, count, output, instructionSet, PhasorIndicatorStep);
}

}  // namespace quorvane

extern "C" QUORVANE_API void QUORVANE_CALL PhasorIndicator(const float *input, int32_t period, int32_t count,
                                                           float *output) {
  quorvane::WritePhasorIndicator(input, period, count, output, quorvane::InstructionSet::Fastest);
}
